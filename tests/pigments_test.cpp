#include <gtest/gtest.h>

#include <string>

#include "support/material_texts.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

std::string material(const std::string& body) { return section_text("MATERIALSECTION", body); }

// A pattern modifier chunk with one frequency: it shows where the walk of
// the pigment's children starts and that it still finds its children.
const std::string modifier = "chunk PATTERN_MOD { chunk 105 { double 2 } }";

TEST(Pigments, SimplePigmentIsItsColour) {
    EXPECT_TEXT(material(R"(chunk SIMPLEPIGMENT { string "Lit" colour 1 0.5 0 0 0.25 )" + modifier + " }"),
                R"(#declare Lit = 
pigment 
{
color rgbft <1.000, 0.500, 0.000, 0.000, 0.250>
frequency 2.000000 
}
)");
}

TEST(Pigments, ColourVariants) {
    const struct {
        const char* description;
        const char* text;
    } cases[] = {
        {R"(chunk CHECKERPIGMENT { string "C" word 0 colour 1 0 0 0 0 colour 0 0 1 0.5 0 })",
         R"(#declare C = 
pigment 
{
checker 
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>,
color rgbft <0.000, 0.000, 1.000, 0.500, 0.000>
}
)"},
        // Brick size and mortar come before the colours in the file and after
        // them in the text.
        {R"(chunk BRICKPIGMENT { string "B" word 0 dvector 1 0.5 0.25 double 0.125
                                 colour 1 1 1 0 0 colour 0.2 0.2 0.2 0 0 })",
         R"(#declare B = 
pigment 
{
brick 
color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>,
color rgbft <0.200, 0.200, 0.200, 0.000, 0.000>
brick_size <1.000000, 0.500000, 0.250000> 
mortar 0.125000 
}
)"},
        {R"(chunk HEXAGONPIGMENT { string "H" word 0 colour 1 0 0 0 0 colour 0 1 0 0 0 colour 0 0 1 0 1 })",
         R"(#declare H = 
pigment 
{
hexagon 
color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>,
color rgbft <0.000, 1.000, 0.000, 0.000, 0.000>,
color rgbft <0.000, 0.000, 1.000, 0.000, 1.000>
}
)"},
    };
    for (const auto& c : cases) EXPECT_TEXT(material(c.description), c.text);
}

TEST(Pigments, BitmapImageMap) {
    // Once flag 0: no once line; the other two lines stand whatever their
    // values, signed.
    EXPECT_TEXT(material(R"(chunk BITMAPPIGMENT { string "Img" word 0 word 106 string "wood.gif"
                                                  word 0 word 0xFFFF word 0 })"),
                R"(#declare Img = 
pigment 
{
image_map 
{
gif "wood.gif"
interpolate -1 
map_type 0 
}
}
)");
    EXPECT_TEXT(material(R"(chunk BITMAPPIGMENT { string "Img" word 0 word 261 string "a.tga"
                                                  word 0xFFFF word 4 word 2 )" +
                         modifier + " }"),
                R"(#declare Img = 
pigment 
{
image_map 
{
tga "a.tga"
once 
interpolate 4 
map_type 2 
}
frequency 2.000000 
}
)");
}

// A variant word that the kind does not know: nothing after it is a leading
// value, so the pattern modifier chunk right after it is the first child.
TEST(Pigments, VariantWordsThatSelectNothingLeaveOnlyTheModifiers) {
    for (const char* kind_and_variant :
         {"CHECKERPIGMENT { string \"X\" word 2", "CHECKERPIGMENT { string \"X\" word 0xFFFF",
          "BRICKPIGMENT { string \"X\" word 2", "HEXAGONPIGMENT { string \"X\" word 3",
          "BITMAPPIGMENT { string \"X\" word 1", "PATTERNPIGMENT { string \"X\" word 2",
          "PATTERNPIGMENT { string \"X\" word 0xFFFF"}) {
        EXPECT_TEXT(material(std::string("chunk ") + kind_and_variant + " " + modifier + " }"),
                    "#declare X = \npigment \n{\nfrequency 2.000000 \n}\n")
            << kind_and_variant;
    }
}

// Children read by position are taken whatever their identifiers: here the
// second is a pattern modifier chunk, read as a reference. The walk for the
// modifiers begins after them.
TEST(Pigments, ReferencesAreReadByPosition) {
    EXPECT_TEXT(material(R"(chunk CHECKERPIGMENT { string "C" word 1
                              chunk PIGMENTREF { string "Red" chunk 146 { matrix 1 0 0 0 1 0 0 0 1 1 2 3 } }
                              chunk PATTERN_MOD { string "Odd" }
                              )" +
                         modifier + " }"),
                "#declare C = \npigment \n{\nchecker \n"
                "pigment \n{\nRed \nmatrix \n"
                "\t<1.000000,0.000000,0.000000,\n"
                "\t 0.000000,1.000000,0.000000,\n"
                "\t 0.000000,0.000000,1.000000,\n"
                "\t 1.000000,2.000000,3.000000>\n"
                "}\n"
                "pigment \n{\nOdd \n}\n"
                "frequency 2.000000 \n}\n");
    EXPECT_TEXT(material(R"(chunk BRICKPIGMENT { string "B" word 1 dvector 2 1 1 double 0.5
                              chunk PIGMENTREF { string "Stone" } chunk PIGMENTREF { string "Mortar" } })"),
                R"(#declare B = 
pigment 
{
brick 
pigment 
{
Stone 
}
pigment 
{
Mortar 
}
brick_size <2.000000, 1.000000, 1.000000> 
mortar 0.500000 
}
)");
    // Exactly three references; a fourth child goes to the walk.
    EXPECT_TEXT(material(R"(chunk HEXAGONPIGMENT { string "H" word 1
                              chunk PIGMENTREF { string "A" } chunk PIGMENTREF { string "B" }
                              chunk PIGMENTREF { string "C" } )" +
                         modifier + " }"),
                R"(#declare H = 
pigment 
{
hexagon 
pigment 
{
A 
}
pigment 
{
B 
}
pigment 
{
C 
}
frequency 2.000000 
}
)");
}

TEST(Pigments, PatternWithColourMap) {
    EXPECT_TEXT(material(R"(chunk PATTERNPIGMENT { string "P" word 0 word 34 word 2
                              double 0 colour 1 0 0 0 0 double 1 colour 0 0 1 0 0 })"),
                R"(#declare P = 
pigment 
{
bozo 
color_map 
{
[ 0.000000 color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>] 
[ 1.000000 color rgbft <0.000, 0.000, 1.000, 0.000, 0.000>] 
}
}
)");
}

TEST(Pigments, PatternWithPigmentMap) {
    EXPECT_TEXT(material(R"(chunk PATTERNPIGMENT { string "P" word 1 word 34 word 2
                              chunk MAPVALUE { double 0 } chunk PIGMENTREF { string "Red" }
                              chunk MAPVALUE { double 1 } chunk PIGMENTREF { string "Blue" } })"),
                R"(#declare P = 
pigment 
{
bozo 
pigment_map 
{
[ 0.000000 Red 
] 
[ 1.000000 Blue 
] 
}
}
)");
    // The matrix text of a reference stands between its name line and the
    // closing bracket; the pattern's own value comes before the count.
    EXPECT_TEXT(material(R"(chunk PATTERNPIGMENT { string "P" word 1 word 242 double 5 word 1
                              chunk MAPVALUE { double 0.5 }
                              chunk PIGMENTREF { string "Red" chunk 146 { matrix 2 0 0 0 2 0 0 0 2 0 0 0 } }
                              )" +
                         modifier + " }"),
                "#declare P = \npigment \n{\nspiral1 5.000000 \npigment_map \n{\n"
                "[ 0.500000 Red \nmatrix \n"
                "\t<2.000000,0.000000,0.000000,\n"
                "\t 0.000000,2.000000,0.000000,\n"
                "\t 0.000000,0.000000,2.000000,\n"
                "\t 0.000000,0.000000,0.000000>\n"
                "] \n}\n"
                "frequency 2.000000 \n}\n");
}

// A count of 0 writes no map and reads no entry: the walk starts right
// after the count. A Word that is no pattern is followed by the count.
TEST(Pigments, PatternCountsOfZeroAndWordsThatAreNoPattern) {
    for (const char* variant : {"0", "1"}) {
        EXPECT_TEXT(material(std::string(R"(chunk PATTERNPIGMENT { string "P" word )") + variant + " word 132 word 0 " +
                             modifier + " }"),
                    "#declare P = \npigment \n{\nleopard \nfrequency 2.000000 \n}\n")
            << "variant " << variant;
    }
    EXPECT_TEXT(material(R"(chunk PATTERNPIGMENT { string "P" word 0 word 36 word 1 double 0.5 colour 0 0 0 0 0 })"),
                R"(#declare P = 
pigment 
{
color_map 
{
[ 0.500000 color rgbft <0.000, 0.000, 0.000, 0.000, 0.000>] 
}
}
)");
}

TEST(Pigments, PatternAloneWithItsModifiers) {
    EXPECT_TEXT(material(std::string(R"(chunk PATTERNPIGMENT { string "G" word 3 word 109 dvector 0 1 0
                              chunk PATTERN_MOD { )") +
                         zem_test::turbulence_modifiers + " } }"),
                std::string("#declare G = \npigment \n{\ngradient <0.000000, 1.000000, 0.000000> \n") +
                    zem_test::turbulence_modifiers_text + "}\n");
}

// Children read by position are not required to lie inside the pigment:
// when it holds too few, the headers after it are taken, here the next
// declaration, whose name becomes the second reference. That declaration is
// then decoded in full, and traced once, by the section's walk.
TEST(Pigments, MissingReferenceTakesTheNextHeaderAndLeavesTheNextDeclarationWhole) {
    const zem::TranslationResult result = zem_test::translate(zem_test::file_with_section("MATERIALSECTION", R"(
        chunk CHECKERPIGMENT { string "Broken" word 1 chunk PIGMENTREF { string "A" } }
        chunk SIMPLEPIGMENT { string "Next" colour 0 1 0 0 0 })"));
    EXPECT_TEXT(result.scene, R"(// scene
// Material Section
#declare Broken = 
pigment 
{
checker 
pigment 
{
A 
}
pigment 
{
Next 
}
}
#declare Next = 
pigment 
{
color rgbft <0.000, 1.000, 0.000, 0.000, 0.000>
}
)");
    std::size_t blocks = 0;
    for (std::size_t at = result.trace.find("(SIMPLEPIGMENT_ZEM_TOKEN)"); at != std::string::npos;
         at = result.trace.find("(SIMPLEPIGMENT_ZEM_TOKEN)", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 1u);
}

}  // namespace
