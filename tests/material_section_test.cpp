#include <gtest/gtest.h>

#include <string>

#include "support/material_texts.h"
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

// Damage inside one declaration never reaches the next one: whatever the
// damaged body read, the section's walk goes on at the next header.
TEST(MaterialSection, DamagedDeclarationLeavesTheNextOneWhole) {
    const std::string next = "#declare Red = \npigment \n{\ncolor rgbft <1.000, 0.000, 0.000, 0.000, 0.000>\n}\n";
    const char* damaged[] = {
        // Chunks that end before their values.
        R"(chunk SIMPLEFINISH { string "F" colour 0 0 0 0 0 double 1 })",
        R"(chunk SIMPLEHALO { string "H" word 84 word 84 word 84 double 1 word 0 double 0 double 0 word 0
                              double 0 double 0 double 0 word 0 word 1 })",
        R"(chunk CHECKERPIGMENT { string "C" word 0 colour 1 1 1 0 0 })",
        R"(chunk SIMPLENORMAL { string "N" })",
        // Maps that count more entries than they hold.
        R"(chunk PATTERNPIGMENT { string "P" word 0 word 34 word 3 double 0 colour 1 1 1 0 0 })",
        R"(chunk PATTERNNORMAL { string "N" double 1 word 34 word 1 word 2
                                 chunk MAPVALUE { double 0 } chunk NORMALREF { string "A" } })",
        // Children read by position that are missing altogether.
        R"(chunk HEXAGONNORMAL { string "N" double 1 word 1 })",
        // A child that runs past its declaration's end.
        R"(chunk PATTERNTEXTURE { string "T" word 34 word 0 chunk PATTERN_MOD len=200 { } })",
    };
    for (const char* declaration : damaged) {
        const std::string text =
            section_text("MATERIALSECTION", std::string(declaration) + " " + red, zem_test::Damaged::told);
        ASSERT_GE(text.size(), next.size()) << declaration;
        EXPECT_TEXT(text.substr(text.size() - next.size()), next) << declaration;
    }
}

// Children beyond what a body reads are skipped whole, with their own
// children, declarations among them.
TEST(MaterialSection, SurplusChildrenAreSkipped) {
    EXPECT_TEXT(material(R"(chunk SIMPLEPIGMENT { string "Red" colour 1 0 0 0 0
                              chunk SIMPLEPIGMENT { string "Inner" colour 0 1 0 0 0 }
                              chunk PIGMENTREF { string "Blue" }
                              chunk 0x7777 { chunk PATTERN_MOD { chunk 105 { double 3 } } } }
                            )" +
                         zem_test::finish_chunk("Dull", "0", "0.5") + R"(
                              chunk SIMPLEHALO { string "Extra" } chunk 105 { double 2 } })"),
                R"(#declare Red = 
pigment 
{
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>
}
)" + zem_test::finish_text("Dull", "0.000", "0.500000"));
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// Map counts are unsigned and trusted: a count of 0x8000 (negative as a
// signed Word) brings 32768 entries, here all read past the end of the
// file, where every byte is 0xFF: each Double is a negative NaN and each
// String 255 bytes of 0xFF, written as an identifier of 255 "_". Entries
// read by position then come from the end-of-file pseudo chunk.
TEST(MaterialSection, MapCountsAreUnsignedAndTrusted) {
    const std::string nan_name = "-nan " + std::string(255, '_') + " ";
    const struct {
        const char* declaration;
        std::string head;
        std::string entry;
        std::string tail;
    } cases[] = {
        {R"(chunk PATTERNPIGMENT { string "P" word 0 word 34 word 0x8000 })",
         "#declare P = \npigment \n{\nbozo \ncolor_map \n{\n", "[ -nan color rgbft <-nan, -nan, -nan, -nan, -nan>] \n",
         "}\n}\n"},
        {R"(chunk PATTERNPIGMENT { string "P" word 1 word 34 word 0x8000 })",
         "#declare P = \npigment \n{\nbozo \npigment_map \n{\n", "[ " + nan_name + "\n] \n", "}\n}\n"},
        {R"(chunk PATTERNNORMAL { string "N" double 1 word 34 word 1 word 0x8000 })",
         "#declare N = \nnormal \n{\nbozo \nnormal_map \n{\n", "[ " + nan_name + "\n] \n",
         "}\nbump_size 1.000000 \n}\n"},
        {R"(chunk PATTERNNORMAL { string "N" double 1 word 34 word 2 word 0x8000 })",
         "#declare N = \nnormal \n{\nbozo \nslope_map \n{\n", "[ -nan <-nan, -nan> ] \n",
         "}\nbump_size 1.000000 \n}\n"},
        {R"(chunk PATTERNTEXTURE { string "T" word 34 word 0x8000 })",
         "#declare T = \ntexture \n{\nbozo \ntexture_map \n{\n", "[ " + nan_name + "] \n", "}\n}\n"},
    };
    for (const auto& c : cases) {
        EXPECT_TEXT(section_text("MATERIALSECTION", c.declaration, zem_test::Damaged::short_chunk),
                    c.head + repeated(c.entry, 0x8000) + c.tail)
            << c.declaration;
    }
}

}  // namespace
