/*
 * Checks the lines that modifier chunks add to an object: flags, matrices, texture references and
 * the bounded_by and clipped_by lists. Each test hands its chunks to a torus that is otherwise the
 * same every time, and compares the result with that torus's text wrapped around the expected
 * modifier lines. A difference therefore points to the modifiers, as long as the two torus helpers
 * describe the same name and radii.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// The last line defines kinds that the tests use only as children to be skipped.
constexpr std::string_view kinds = R"(
define BOX 32  define SPHERE 239  define TORUS 267  define MATRIX 146
define BOUNDED_BY 31  define CLIPPED_BY 50
define TRANSLATE 270  define ROTATE 221  define SCALE 224  define PIGMENT 182  define TEXTURE 259
)";

std::string objects(std::string_view body) {
    return zem_test::section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

// A torus named T with radii 1 and 0.5, the given children and its text.
std::string torus_with(std::string_view children) {
    // The children come after the radii because the name and radii are read by position from the
    // start of the chunk.
    return objects("chunk TORUS { string \"T\" double 1 0.5 " + std::string(children) + " }");
}
// Each modifier line passed in must bring its own line break, or the closing brace would land on
// the same line. An empty string gives the bare torus.
std::string torus_text(std::string_view modifiers) {
    return "torus \n{\n// T\n1.000000 ,0.500000 \n" + std::string(modifiers) + "}\n";
}

// A matrix chunk holds twelve numbers, written as four rows of three. The last row is the
// translation, here 1, 2, 3.
const std::string identity_moved_by_1_2_3 =
    "matrix \n"
    "\t<1.000000,0.000000,0.000000,\n"
    "\t 0.000000,1.000000,0.000000,\n"
    "\t 0.000000,0.000000,1.000000,\n"
    "\t 1.000000,2.000000,3.000000>\n";
const std::string doubled =
    "matrix \n"
    "\t<2.000000,0.000000,0.000000,\n"
    "\t 0.000000,2.000000,0.000000,\n"
    "\t 0.000000,0.000000,2.000000,\n"
    "\t 0.000000,0.000000,0.000000>\n";

// The lines do not follow the order of the bits: 0x000A is 0x0008 plus 0x0002 and gives smooth
// before open, and with every bit set no_shadow (0x0001) comes next to last. The seven known bits
// add up to 0x0C4F, which leaves 0xF3B0 as the bits that write nothing.
TEST(ObjectFlags, EachBitAndTheFixedOrder) {
    const struct {
        const char* flags;
        const char* lines;
    } cases[] = {
        {"0", ""},
        {"0x0001", "no_shadow \n"},
        {"0x0002", "open \n"},
        {"0x0004", "inverse \n"},
        {"0x0008", "smooth \n"},
        {"0x0040", "sturm \n"},
        {"0x0400", "hierarchy \n"},
        {"0x0800", "hollow \n"},
        {"0x000A", "smooth \nopen \n"},
        {"0x00B0", ""},
        {"0xF3B0", ""},  // every bit without meaning
        {"0xFFFF", "smooth \nhierarchy \nsturm \nhollow \ninverse \nno_shadow \nopen \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_TEXT(torus_with(std::string("chunk FLAGS { word ") + c.flags + " }"), torus_text(c.lines));
    }
}

// One flag Word can write several lines: 0x0801 is 0x0800 plus 0x0001, so hollow comes first and
// then no_shadow.
TEST(ObjectModifiers, TextureReferenceAndFlags) {
    EXPECT_TEXT(torus_with(R"(chunk TEXTUREREF { string "Wood" } chunk FLAGS { word 0x0801 })"),
                torus_text("texture \n"
                           "{\n"
                           "Wood \n"
                           "}\n"
                           "hollow \n"
                           "no_shadow \n"));
}

// Matrices, texture references and flag Words are written in file order and
// as often as they occur; a texture reference writes its own matrices, and
// skips anything else, inside its braces.
TEST(ObjectModifiers, EveryModifierInFileOrderAsOftenAsItOccurs) {
    // The flag Word 0x0002 stands first and last, and open is expected both times, so repeated
    // flags are not merged. The 0x0800 inside the Oak reference would show as hollow if it were
    // not skipped.
    EXPECT_TEXT(torus_with(R"(
        chunk FLAGS { word 0x0002 }
        chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  1 2 3 }
        chunk TEXTUREREF { string "Oak"
            chunk MATRIX { matrix 2 0 0  0 2 0  0 0 2  0 0 0 }
            chunk FLAGS { word 0x0800 }
            chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  1 2 3 }
        }
        chunk TEXTUREREF { string "Pine" }
        chunk FLAGS { word 0x0002 }
    )"),
                torus_text("open \n" + identity_moved_by_1_2_3 + "texture \n{\nOak \n" + doubled +
                           identity_moved_by_1_2_3 + "}\ntexture \n{\nPine \n}\nopen \n"));
}

// Keywords of other modifiers of the scene language, a texture as a keyword
// chunk, and objects standing directly in an object are not modifiers.
TEST(ObjectModifiers, OtherChildrenAreSkipped) {
    // The flags come last so that the hollow line proves the walk got past all the skipped
    // children, nested ones included.
    EXPECT_TEXT(torus_with(R"(
        chunk TRANSLATE { dvector 1 2 3 }
        chunk ROTATE { dvector 1 2 3 }
        chunk SCALE { dvector 1 2 3 }
        chunk PIGMENT { string "P" }
        chunk TEXTURE { string "X" }
        chunk PIGMENTREF { string "P" }
        chunk SPHERE { string "S" dvector 0 0 0 double 1 }
        chunk GROUP { chunk SPHERE { string "S" dvector 0 0 0 double 1 } }
        chunk FLAGS { word 0x0800 }
    )"),
                torus_text("hollow \n"));
}

// Objects in these lists are written with their own modifiers, so lists can nest, and an inverse
// flag stays inside the box that holds it. An empty list still writes its keyword and braces.
TEST(ObjectModifiers, BoundingAndClippingListsHoldCompleteObjects) {
    EXPECT_TEXT(torus_with(R"(
        chunk BOUNDED_BY { chunk BOX { string "B" dvector -1 -1 -1 dvector 1 1 1 } }
        chunk CLIPPED_BY { }
    )"),
                torus_text("bounded_by \n{\n"
                           "box \n{\n// B\n<-1.000000, -1.000000, -1.000000> ,<1.000000, 1.000000, 1.000000> \n}\n"
                           "}\n"
                           "clipped_by \n{\n}\n"));

    // A clipped_by inside an object inside a bounded_by: three levels.
    EXPECT_TEXT(torus_with(R"(
        chunk BOUNDED_BY { chunk SPHERE { string "S" dvector 0 0 0 double 2
            chunk CLIPPED_BY { chunk BOX { string "B" dvector 0 0 0 dvector 1 1 1 chunk FLAGS { word 0x0004 } } }
        } }
    )"),
                torus_text("bounded_by \n{\n"
                           "sphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,2.000000 \n"
                           "clipped_by \n{\n"
                           "box \n{\n// B\n<0.000000, 0.000000, 0.000000> ,<1.000000, 1.000000, 1.000000> \n"
                           "inverse \n"
                           "}\n"
                           "}\n"
                           "}\n"
                           "}\n"));
}

}  // namespace
