#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

std::string material(const std::string& body) { return section_text("MATERIALSECTION", body); }

const std::string red = R"(chunk SIMPLEPIGMENT { string "Red" colour 1 0 0 0 0 })";

TEST(MaterialSection, DeclarationOfASimplePigment) {
    EXPECT_TEXT(material(red), R"(#declare Red = 
pigment 
{
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>
}
)");
}

TEST(MaterialSection, ChildrenThatAreNoDeclarationWriteNothing) {
    EXPECT_TEXT(material(""), "");
    EXPECT_TEXT(material(R"(
        chunk TEXTUREREF { string "T" } chunk PIGMENTREF { string "P" } chunk NORMALREF { string "N" }
        chunk FINISHREF { string "F" } chunk HALOREF { string "H" }
        chunk PATTERN_MOD { chunk 105 { double 2 } } chunk WAVE_TYPE { word 207 }
        chunk CLASSIC_TURB_WARP { } chunk REPEAT_WARP { } chunk BLACK_HOLE_WARP { }
        chunk HALO_NO_HALO { } chunk MAPVALUE { double 1 }
        chunk 182 { string "pigment" } chunk 0x4017 { string "T" } chunk 0x4026 { string "P" }
        chunk 0x4036 { string "N" } chunk 0x4041 { string "F" } chunk 0x4051 { string "H" })"),
                "");
}

// Declarations are independent: the same name twice is written twice, and
// each follows the other directly.
TEST(MaterialSection, DeclarationsInFileOrder) {
    EXPECT_TEXT(material(red + R"( chunk SIMPLEPIGMENT { string "Red" colour 0 0 0 0 1 } )"), R"(#declare Red = 
pigment 
{
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>
}
#declare Red = 
pigment 
{
color rgbft <0.000, 0.000, 0.000, 0.000, 1.000>
}
)");
}

// The declared name is written as an identifier: an empty name leaves two
// blanks; every byte that cannot stand in an identifier becomes "_", so that
// no name can write text of its own into the scene.
TEST(MaterialSection, DeclaredNamesAreWrittenAsIdentifiers) {
    const struct {
        const char* name;
        const char* head;
    } cases[] = {
        {"", "#declare  = \n"},
        {"Dark_Red2", "#declare Dark_Red2 = \n"},
        {"dark red", "#declare dark_red = \n"},
        {"x = 1;\\n#declare y", "#declare x___1___declare_y = \n"},
        {"\\x7F\\xC3\\xA9", "#declare ___ = \n"},
    };
    for (const auto& c : cases) {
        EXPECT_TEXT(material(std::string("chunk SIMPLEPIGMENT { string \"") + c.name + "\" colour 0 0 0 0 0 }"),
                    std::string(c.head) + "pigment \n{\ncolor rgbft <0.000, 0.000, 0.000, 0.000, 0.000>\n}\n")
            << c.name;
    }
}

}  // namespace
