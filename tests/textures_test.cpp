/*
 * Checks how the chunks of a material section are turned into #declare texture text, one group of
 * tests per kind of texture chunk. Each test builds its input as chunk text, passes it through one
 * shared helper to get the output, and compares that with the full expected text. Between them the
 * cases pin down which child chunks each kind of texture accepts, in what order they are written,
 * and what is left when the optional parts are absent. The tests share only constant input text,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::section_text;

// Supplies the enclosing section, so a test spells out just the chunks inside it; several chunks
// may stand side by side in one body.
std::string material(const std::string& body) { return section_text("MATERIALSECTION", body); }

// Spliced into the bodies below as a child chunk. Where a texture accepts it, it appears as
// "frequency 2.000000"; where it does not, that line must be absent.
const std::string modifier = "chunk PATTERN_MOD { chunk 105 { double 2 } }";

// Expected literals carry a space before the line break after a keyword or name, but none after a
// closing brace. An editor that strips trailing blanks would change the expected text.
TEST(Textures, SimpleTextureNamesItsParts) {
    EXPECT_TEXT(material(R"(chunk SIMPLETEXTURE { string "Polished"
                              chunk PIGMENTREF { string "Red" } chunk FINISHREF { string "Shiny" } })"),
                R"(#declare Polished = 
texture 
{
pigment 
{
Red 
}
finish 
{
Shiny 
}
}
)");
    // With a name and no references the texture block is still written, just empty.
    EXPECT_TEXT(material(R"(chunk SIMPLETEXTURE { string "Bare" })"), "#declare Bare = \ntexture \n{\n}\n");
}

// Every reference in file order, several of a kind too; a finish reference
// is its name alone, matrix or not; texture references and pattern
// modifiers have no place in a simple texture.
TEST(Textures, SimpleTextureReferencesInFileOrder) {
    // The normal and the finish carry the same matrix, so the output shows the difference: Bumpy
    // is followed by its twelve numbers in four rows of three, Shiny by nothing. "Other" and the
    // frequency line must not appear.
    EXPECT_TEXT(material(R"(chunk SIMPLETEXTURE { string "All"
                              chunk HALOREF { string "Glow" }
                              chunk PIGMENTREF { string "Red" }
                              chunk TEXTUREREF { string "Other" }
                              chunk NORMALREF { string "Bumpy" chunk 146 { matrix 1 0 0 0 1 0 0 0 1 0 0 2 } }
                              )" +
                         modifier + R"(
                              chunk FINISHREF { string "Shiny" chunk 146 { matrix 1 0 0 0 1 0 0 0 1 0 0 2 } }
                              chunk PIGMENTREF { string "Blue" } })"),
                "#declare All = \ntexture \n{\n"
                "halo \n{\nGlow \n}\n"
                "pigment \n{\nRed \n}\n"
                "normal \n{\nBumpy \nmatrix \n"
                "\t<1.000000,0.000000,0.000000,\n"
                "\t 0.000000,1.000000,0.000000,\n"
                "\t 0.000000,0.000000,1.000000,\n"
                "\t 0.000000,0.000000,2.000000>\n"
                "}\n"
                "finish \n{\nShiny \n}\n"
                "pigment \n{\nBlue \n}\n"
                "}\n");
}

// One texture block per layer, the layers' names dropped; a child that is
// no simple texture is no layer.
TEST(Textures, LayeredTexture) {
    // The checker chunk sits between two real layers, so skipping it, along with its inner
    // reference X, must not stop the later layer from being written.
    EXPECT_TEXT(material(R"(chunk LAYEREDTEXTURE { string "Coats"
                              chunk SIMPLETEXTURE { string "base" chunk PIGMENTREF { string "White" } }
                              chunk CHECKERTEXTURE { string "not a layer" chunk TEXTUREREF { string "X" } }
                              chunk SIMPLETEXTURE { string "top" chunk FINISHREF { string "Gloss" } } })"),
                R"(#declare Coats = 
texture 
{
pigment 
{
White 
}
}
texture 
{
finish 
{
Gloss 
}
}
)");
    // No layers: nothing after the head, and the next declaration follows.
    EXPECT_TEXT(material(R"(chunk LAYEREDTEXTURE { string "None" } chunk SIMPLETEXTURE { string "Bare" })"),
                "#declare None = \n#declare Bare = \ntexture \n{\n}\n");
}

TEST(Textures, MaterialMapTexture) {
    // The three words after the file name are, in order, the once flag, the interpolate value and
    // the map type. Here the flag is 0, so no "once" line appears, while a map type of 0 is still
    // written.
    EXPECT_TEXT(material(R"(chunk MATERIAL_MAPTEXTURE { string "Map" word 261 string "map.tga" word 0 word 1 word 0
                              chunk TEXTUREREF { string "Grass" } )" +
                         modifier + R"(
                              chunk TEXTUREREF { string "Rock" } })"),
                R"(#declare Map = 
texture 
{
material_map 
{
tga "map.tga"
interpolate 1 
map_type 0 
texture 
{
Grass 
}
texture 
{
Rock 
}
}
}
)");
    // A flag of 1 adds "once" ahead of interpolate, and the word -1 keeps its sign. Without
    // texture references the map block closes right after map_type.
    EXPECT_TEXT(
        material(R"(chunk MATERIAL_MAPTEXTURE { string "Map" word 106 string "m.gif" word 1 word -1 word 2 })"),
        "#declare Map = \ntexture \n{\nmaterial_map \n{\ngif \"m.gif\"\nonce \ninterpolate -1 \nmap_type 2 \n}\n}\n");
}

// References and modifiers interleaved come out in the order of their
// chunks; other references are skipped.
TEST(Textures, CheckerAndHexagonTextures) {
    // The modifier stands between A and B to expose any grouping by kind, and the pigment
    // reference P is the one to be skipped.
    const std::string children = R"(chunk TEXTUREREF { string "A" } )" + modifier + R"(
                                    chunk PIGMENTREF { string "P" } chunk TEXTUREREF { string "B" })";
    // Shared because the two kinds differ only in their keyword. The last two braces close the
    // block of B and then the outer texture.
    const std::string body = "texture \n{\nA \n}\nfrequency 2.000000 \ntexture \n{\nB \n}\n}\n";
    EXPECT_TEXT(material(R"(chunk CHECKERTEXTURE { string "Board" )" + children + " }"),
                "#declare Board = \ntexture \n{\nchecker \n" + body);
    EXPECT_TEXT(material(R"(chunk HEXAGONTEXTURE { string "Hive" )" + children + " }"),
                "#declare Hive = \ntexture \n{\nhexagon \n" + body);
}

TEST(Textures, BrickTexture) {
    // Chunk 157 gives a mortar line and chunk 37 a brick_size line. They are interleaved with the
    // references and the modifier, and 157 occurs twice: both values, 0.1 and 0.2, are written
    // where they stand, neither replacing the other.
    EXPECT_TEXT(material(R"(chunk BRICKTEXTURE { string "Wall"
                              chunk 157 { double 0.1 }
                              chunk TEXTUREREF { string "Stone" }
                              chunk 37 { dvector 2 1 1 }
                              )" +
                         modifier + R"(
                              chunk 157 { double 0.2 }
                              chunk TEXTUREREF { string "Mortar" } })"),
                R"(#declare Wall = 
texture 
{
brick 
mortar 0.100000 
texture 
{
Stone 
}
brick_size <2.000000, 1.000000, 1.000000> 
frequency 2.000000 
mortar 0.200000 
texture 
{
Mortar 
}
}
)");
    // The brick keyword does not depend on children: it is written even when there are none.
    EXPECT_TEXT(material(R"(chunk BRICKTEXTURE { string "Plain" })"), "#declare Plain = \ntexture \n{\nbrick \n}\n");
}

TEST(Textures, PatternTextureWithTextureMap) {
    // After the pattern word comes the entry count, here 2, then that many pairs of a number and a
    // texture name, each giving one bracketed line.
    EXPECT_TEXT(material(R"(chunk PATTERNTEXTURE { string "Patchy" word 34 word 2
                              double 0 string "Plain" double 1 string "Rough" })"),
                R"(#declare Patchy = 
texture 
{
bozo 
texture_map 
{
[ 0.000000 Plain ] 
[ 1.000000 Rough ] 
}
}
)");
    // Names from the file as identifiers; the modifiers come after the map.
    EXPECT_TEXT(material(R"(chunk PATTERNTEXTURE { string "T" word 242 double 2 word 1
                              double 0.5 string "rough stone" )" +
                         modifier + " }"),
                "#declare T = \ntexture \n{\nspiral1 2.000000 \ntexture_map \n{\n[ 0.500000 rough_stone ] \n}\n"
                "frequency 2.000000 \n}\n");
}

// A count of 0 writes no map; a Word that is no pattern writes nothing and
// the count follows it.
TEST(Textures, PatternTextureWithoutMapOrPattern) {
    // The modifier follows the zero count directly, so it must still be read and written when
    // there is no map.
    EXPECT_TEXT(material(R"(chunk PATTERNTEXTURE { string "T" word 220 word 0 )" + modifier + " }"),
                "#declare T = \ntexture \n{\nripples \nfrequency 2.000000 \n}\n");
    // The word after 0x4016 is taken as the count, 1, so the pair 1 and A still lands in the map.
    // Compare 242 above, where a double comes before the count.
    EXPECT_TEXT(material(R"(chunk PATTERNTEXTURE { string "T" word 0x4016 word 1 double 1 string "A" })"),
                "#declare T = \ntexture \n{\ntexture_map \n{\n[ 1.000000 A ] \n}\n}\n");
}

}  // namespace
