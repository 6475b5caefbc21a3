#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

std::string material(const std::string& body) { return section_text("MATERIALSECTION", body); }

// A pattern modifier chunk with one frequency: it shows where the walk of
// the normal's children starts and that it still finds its children.
const std::string modifier = "chunk PATTERN_MOD { chunk 105 { double 2 } }";

TEST(Normals, SimpleNormalIsAPatternAndItsBumpSize) {
    EXPECT_TEXT(material(R"(chunk SIMPLENORMAL { string "Bumpy" double 0.5 word 42 })"), R"(#declare Bumpy = 
normal 
{
bumps 
bump_size 0.500000 
}
)");
    // The bump size precedes the pattern in the file and follows it in the text.
    EXPECT_TEXT(
        material(R"(chunk SIMPLENORMAL { string "A" double 1.5 word 7 double 0.25 )" + modifier + " }"),
        "#declare A = \nnormal \n{\nagate \nagate_turb 0.250000 \nbump_size 1.500000 \nfrequency 2.000000 \n}\n");
    // A Word that is no pattern: the bump_size line follows the brace.
    EXPECT_TEXT(material(R"(chunk SIMPLENORMAL { string "A" double 0.75 word 160 )" + modifier + " }"),
                "#declare A = \nnormal \n{\nbump_size 0.750000 \nfrequency 2.000000 \n}\n");
}

TEST(Normals, CheckerNormal) {
    EXPECT_TEXT(material(R"(chunk CHECKERNORMAL { string "Tiles" double 0.25 word 1
                              chunk NORMALREF { string "N1" } chunk NORMALREF { string "N2" } })"),
                R"(#declare Tiles = 
normal 
{
checker 
normal 
{
N1 
}
normal 
{
N2 
}
bump_size 0.250000 
}
)");
    // Only variant 1 brings references; otherwise the first child belongs to
    // the walk, which decodes it only as a pattern modifier chunk.
    for (const char* variant : {"0", "2", "0xFFFF"}) {
        EXPECT_TEXT(material(std::string(R"(chunk CHECKERNORMAL { string "Tiles" double 0.25 word )") + variant + " " +
                             modifier + R"( chunk NORMALREF { string "N1" } })"),
                    "#declare Tiles = \nnormal \n{\nchecker \nbump_size 0.250000 \nfrequency 2.000000 \n}\n")
            << "variant " << variant;
    }
}

TEST(Normals, HexagonNormalTakesExactlyThreeReferences) {
    EXPECT_TEXT(material(R"(chunk HEXAGONNORMAL { string "Hex" double 1 word 1
                              chunk NORMALREF { string "A" } chunk NORMALREF { string "B" }
                              chunk NORMALREF { string "C" chunk 146 { matrix 1 0 0 0 1 0 0 0 1 0 0 -1 } }
                              )" +
                         modifier + " }"),
                "#declare Hex = \nnormal \n{\nhexagon \n"
                "normal \n{\nA \n}\nnormal \n{\nB \n}\n"
                "normal \n{\nC \nmatrix \n"
                "\t<1.000000,0.000000,0.000000,\n"
                "\t 0.000000,1.000000,0.000000,\n"
                "\t 0.000000,0.000000,1.000000,\n"
                "\t 0.000000,0.000000,-1.000000>\n"
                "}\n"
                "bump_size 1.000000 \nfrequency 2.000000 \n}\n");
    EXPECT_TEXT(material(R"(chunk HEXAGONNORMAL { string "Hex" double 1 word 0 })"),
                "#declare Hex = \nnormal \n{\nhexagon \nbump_size 1.000000 \n}\n");
}

// The brick normal stores its variant word, brick size and mortar, and no
// bump size: the scene language's default depth is written. A decoder that
// read any further value would misplace the walk and lose the modifier.
TEST(Normals, BrickNormalReadsNoBumpSize) {
    EXPECT_TEXT(material(R"(chunk BRICKNORMAL { string "Wall" word 1 dvector 2 1 1 double 0.1
                              chunk NORMALREF { string "Rough" } chunk NORMALREF { string "Smooth" }
                              )" +
                         modifier + " }"),
                R"(#declare Wall = 
normal 
{
brick 
normal 
{
Rough 
}
normal 
{
Smooth 
}
brick_size <2.000000, 1.000000, 1.000000> 
mortar 0.100000 
bump_size 0.500000 
frequency 2.000000 
}
)");
    for (const char* variant : {"0", "2"}) {
        EXPECT_TEXT(material(std::string(R"(chunk BRICKNORMAL { string "Wall" word )") + variant +
                             " dvector 1 1 1 double 0.25 " + modifier + " }"),
                    "#declare Wall = \nnormal \n{\nbrick \nbrick_size <1.000000, 1.000000, 1.000000> \n"
                    "mortar 0.250000 \nbump_size 0.500000 \nfrequency 2.000000 \n}\n")
            << "variant " << variant;
    }
}

TEST(Normals, BitmapNormalWritesAnImageMap) {
    EXPECT_TEXT(material(R"(chunk BITMAPNORMAL { string "Emboss" double 0.8 word 186 string "bump.png"
                              word 0xFFFF word 0xFFFF word 0xFFFF )" +
                         modifier + " }"),
                R"(#declare Emboss = 
normal 
{
image_map 
{
png "bump.png"
once 
interpolate -1 
map_type -1 
}
bump_size 0.800000 
frequency 2.000000 
}
)");
    EXPECT_TEXT(
        material(R"(chunk BITMAPNORMAL { string "Emboss" double 0.8 word 106 string "b.gif" word 0 word 2 word 1 })"),
        "#declare Emboss = \nnormal \n{\nimage_map \n{\ngif \"b.gif\"\ninterpolate 2 \nmap_type 1 \n}\n"
        "bump_size 0.800000 \n}\n");
}

// Map kind 1: count pairs of children read by position, value then
// reference, whatever their identifiers; the walk takes what follows.
TEST(Normals, PatternNormalWithNormalMap) {
    EXPECT_TEXT(material(R"(chunk PATTERNNORMAL { string "Mix" double 0.3 word 294 word 1 word 3
                              chunk MAPVALUE { double 0 } chunk NORMALREF { string "A" }
                              chunk 0x7777 { double 0.5 } chunk PATTERN_MOD { string "B" }
                              chunk MAPVALUE { double 1 }
                              chunk NORMALREF { string "C" chunk 146 { matrix 1 0 0 0 1 0 0 0 1 0 5 0 } }
                              )" +
                         modifier + " }"),
                "#declare Mix = \nnormal \n{\nwaves \nnormal_map \n{\n"
                "[ 0.000000 A \n] \n"
                "[ 0.500000 B \n] \n"
                "[ 1.000000 C \nmatrix \n"
                "\t<1.000000,0.000000,0.000000,\n"
                "\t 0.000000,1.000000,0.000000,\n"
                "\t 0.000000,0.000000,1.000000,\n"
                "\t 0.000000,5.000000,0.000000>\n"
                "] \n}\n"
                "bump_size 0.300000 \nfrequency 2.000000 \n}\n");
}

TEST(Normals, PatternNormalWithSlopeMap) {
    EXPECT_TEXT(material(R"(chunk PATTERNNORMAL { string "Slope" double 0.5 word 144 word 2 word 2
                              double 0.5 uv 1 0 double 1 uv -0.5 0.25 })"),
                R"(#declare Slope = 
normal 
{
marble 
slope_map 
{
[ 0.500000 <1.000000, 0.000000> ] 
[ 1.000000 <-0.500000, 0.250000> ] 
}
bump_size 0.500000 
}
)");
}

// Map kinds 1 and 2 with a count of 0 write no map and read nothing after
// the count; other map kinds read no count at all.
TEST(Normals, PatternNormalMapKindsThatWriteNoMap) {
    for (const char* kind_and_count : {"word 1 word 0", "word 2 word 0", "word 0", "word 3", "word 0xFFFF"}) {
        EXPECT_TEXT(material(std::string(R"(chunk PATTERNNORMAL { string "P" double 1 word 34 )") + kind_and_count +
                             " " + modifier + " }"),
                    "#declare P = \nnormal \n{\nbozo \nbump_size 1.000000 \nfrequency 2.000000 \n}\n")
            << kind_and_count;
    }
}

}  // namespace
