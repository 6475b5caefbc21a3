/*
 * Runs environment sections through the whole translator and compares the scene text for
 * backgrounds, sky spheres, fogs, atmospheres and rainbows. Most tests write a section body in the
 * chunk description language and pass it to environment(), which puts the shared kind names in
 * front and returns the section's text. The expected strings fix the order of the lines, the
 * optional parts that depend on a flag or count, and what is skipped.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// These lines give names to chunk numbers for the descriptions below, so they have to come before
// the body that uses them. Names such as PIGMENTREF and FLAGS need no line here.
constexpr std::string_view kinds = R"(
define ATMOSPHERE 22  define BACKGROUND 26  define FOG 101  define RAINBOW 206  define SKY_SPHERE 232
define MATRIX 146  define SPHERE 239  define BOUNDED_BY 31
)";

// The result holds only what the section's elements wrote: an empty body gives an empty string,
// without the file's comment line or the section's own.
std::string environment(std::string_view body) {
    return zem_test::section_text("ENVIRONMENTSECTION", std::string(kinds) + std::string(body));
}

// An identity matrix with the translation 1, 2, 3 in its last row, as the sky sphere test expects
// it both inside a pigment block and after the blocks.
const std::string moved_by_1_2_3 =
    "matrix \n"
    "\t<1.000000,0.000000,0.000000,\n"
    "\t 0.000000,1.000000,0.000000,\n"
    "\t 0.000000,0.000000,1.000000,\n"
    "\t 1.000000,2.000000,3.000000>\n";

// Translates a complete file instead of using environment(), so the status and the two comment
// lines above the elements are checked as well. The pigment reference is written as its bare name
// inside a pigment block.
TEST(EnvironmentSection, BackgroundAndSkySphere) {
    const zem::TranslationResult result =
        zem_test::translate(zem_test::file_with_section("ENVIRONMENTSECTION", std::string(kinds) + R"(
        chunk BACKGROUND { string "Sky" colour 0 0 0.3 0 0 }
        chunk SKY_SPHERE { string "Dome" chunk PIGMENTREF { string "Clouds" } })"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TEXT(result.scene,
                "// scene\n"
                "// Environment Section\n"
                "background \n"
                "{\n"
                "// Sky\n"
                "color rgbft <0.000, 0.000, 0.300, 0.000, 0.000>\n"
                "}\n"
                "sky_sphere \n"
                "{\n"
                "// Dome\n"
                "pigment \n"
                "{\n"
                "Clouds \n"
                "}\n"
                "}\n");
}

// Nothing checks that an element occurs once; declarations of other kinds
// than pigments, reference chunks and objects are skipped.
TEST(EnvironmentSection, EveryElementInFileOrderOthersSkipped) {
    EXPECT_TEXT(environment(""), "");
    // The skipped chunks stand between two backgrounds, so the second one is read correctly only
    // if each of them is passed over to its end. An empty name still writes its comment line.
    EXPECT_TEXT(environment(R"(
        chunk BACKGROUND { string "" colour 1 1 1 0 0 }
        chunk SIMPLETEXTURE { string "T" }
        chunk SIMPLENORMAL { string "N" }
        chunk SIMPLEFINISH { string "F" }
        chunk PIGMENTREF { string "P" }
        chunk TEXTUREREF { string "T" }
        chunk SPHERE { string "S" dvector 0 0 0 double 1 }
        chunk BACKGROUND { string "Second" colour 0 0.5 1 0.25 0.125 }
    )"),
                "background \n{\n// \ncolor rgbft <1.000, 1.000, 1.000, 0.000, 0.000>\n}\n"
                "background \n{\n// Second\ncolor rgbft <0.000, 0.500, 1.000, 0.250, 0.125>\n}\n");
}

// The turbulence rows are stored, and written, only when the flag is not 0;
// the up direction follows in either case.
TEST(Fog, WithAndWithoutTurbulence) {
    // The head stops just before the flag and leaves the chunk open; each case adds the flag, the
    // values that follow it and the closing brace.
    constexpr std::string_view head =
        R"(chunk FOG { string "Mist" colour 0.5 0.5 0.5 0.1 0.2 double 100 word 2 double 3 double 0.5 double 0.25 )";
    const std::string head_text =
        "fog \n{\n// Mist\n"
        "color rgbft <0.500, 0.500, 0.500, 0.100, 0.200>\n"
        "distance 100.000000 \n"
        "fog_type 2 \n"
        "fog_alt 3.000000 \n"
        "fog_offset 0.500000 \n"
        "turb_depth 0.250000 \n";
    const std::string up_text = "up <0.000000, 1.000000, 0.000000> \n}\n";
    // With flag 0 the chunk holds no turbulence values at all. Reading them regardless would take
    // the up direction for the turbulence vector and run past the chunk.
    EXPECT_TEXT(environment(std::string(head) + "word 0 dvector 0 1 0 }"), head_text + up_text);
    const std::string turbulence_text =
        "turbulence <0.100000, 0.200000, 0.300000> \n"
        "octaves 6 \n"
        "omega 0.500000 \n"
        "lambda 2.000000 \n";
    // 0x8000 is negative as a signed word and has a low byte of zero, so a test for greater than
    // zero, or of the low byte alone, would wrongly drop the rows.
    for (const char* flag : {"1", "0x8000"}) {
        SCOPED_TRACE(flag);
        EXPECT_TEXT(environment(std::string(head) + "word " + flag +
                                " dvector 0.1 0.2 0.3 word 6 double 0.5 2 dvector 0 1 0 }"),
                    head_text + turbulence_text + up_text);
    }
}

// Words and doubles alternate in the stored data, so a field read with the wrong size would shift
// all that follow. Neighbouring values differ, which makes two swapped lines show up.
TEST(Atmosphere, ValueLinesThenTheColourLast) {
    EXPECT_TEXT(environment(R"(chunk ATMOSPHERE { string "Air" word 1 double 10 word 40 double 0.2 word 3
                                  double 0.3 double 0.1 double 0.25 colour 1 0.9 0.8 0 0 })"),
                "atmosphere \n{\n// Air\n"
                "type 1 \n"
                "distance 10.000000 \n"
                "samples 40 \n"
                "scattering 0.200000 \n"
                "aa_level 3 \n"
                "aa_threshold 0.300000 \n"
                "jitter 0.100000 \n"
                "eccentricity 0.250000 \n"
                "color rgbft <1.000, 0.900, 0.800, 0.000, 0.000>\n"
                "}\n");
}

// The word after the arc angle counts the colour map entries. With 0 no color_map block is
// written, not even an empty one; with 2, each entry is a position followed by the five numbers of
// a colour.
TEST(Rainbow, WithoutAndWithAColourMap) {
    constexpr std::string_view head = R"(chunk RAINBOW { string "Bow" dvector 0 0 1 double 42 double 1000 double 0.01
                                          double 0.5 dvector 0 1 0 double 10 double 180 )";
    const std::string head_text =
        "rainbow \n{\n// Bow\n"
        "direction <0.000000, 0.000000, 1.000000> \n"
        "angle 42.000000 \n"
        "distance 1000.000000 \n"
        "jitter 0.010000 \n"
        "width 0.500000 \n"
        "up <0.000000, 1.000000, 0.000000> \n"
        "falloff_angle 10.000000 \n"
        "arc_angle 180.000000 \n";
    EXPECT_TEXT(environment(std::string(head) + "word 0 }"), head_text + "}\n");
    EXPECT_TEXT(environment(std::string(head) + "word 2 double 0 colour 1 0 0 0 0 double 1 colour 0 0 1 0 0.5 }"),
                head_text +
                    "color_map \n{\n"
                    "[ 0.000000 color rgbft <1.000, 0.000, 0.000, 0.000, 0.000>] \n"
                    "[ 1.000000 color rgbft <0.000, 0.000, 1.000, 0.000, 0.500>] \n"
                    "}\n"
                    "}\n");
}

// The count is unsigned and trusted: 65535 entries read on past the end of
// the file, every one written.
TEST(Rainbow, LargestCountIsWrittenInFull) {
    // The chunk ends with its count and holds no entry. Taken as a signed word, 65535 would be -1
    // and a counting loop would write nothing.
    const std::string text = zem_test::section_text("ENVIRONMENTSECTION", std::string(kinds) + R"(chunk RAINBOW {
        string "" dvector 0 0 1 double 42 1000 0 0.5 dvector 0 1 0 double 10 180 word 65535 })",
                                                    zem_test::Damaged::short_chunk);
    std::size_t entries = 0;
    // The search pattern starts with the line break before an entry, so only brackets at the start
    // of a line count. Going on from at + 1 misses none, since each entry ends in a line break of
    // its own.
    for (std::size_t at = text.find("\n[ "); at != std::string::npos; at = text.find("\n[ ", at + 1)) ++entries;
    EXPECT_EQ(entries, 65535u);
    // The last entry consists of values read beyond the file, which print as -nan, and both blocks
    // are still closed after it.
    const std::string last = "[ -nan color rgbft <-nan, -nan, -nan, -nan, -nan>] \n}\n}\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The first matrix stands before both pigments in the file but is written after them, because the
// modifiers wait until the pigment blocks are done. The matrix inside the Clouds reference belongs
// to that pigment and stays in its block. The stray sphere and the normal reference leave no text,
// and the background at the end shows that reading goes on right behind the sky sphere.
TEST(SkySphere, PigmentBlocksFirstThenModifiersEachInFileOrder) {
    EXPECT_TEXT(environment(R"(chunk SKY_SPHERE { string "" })"), "sky_sphere \n{\n// \n}\n");
    EXPECT_TEXT(environment(R"(chunk SKY_SPHERE { string "Dome"
        chunk MATRIX { matrix 1 0 0 0 1 0 0 0 1 1 2 3 }
        chunk PIGMENTREF { string "Clouds" chunk MATRIX { matrix 1 0 0 0 1 0 0 0 1 1 2 3 } }
        chunk SPHERE { string "stray" dvector 0 0 0 double 1 }
        chunk FLAGS { word 0x0004 }
        chunk PIGMENTREF { string "Stars" }
        chunk NORMALREF { string "N" }
    }
    chunk BACKGROUND { string "After" colour 0 0 0 0 0 })"),
                "sky_sphere \n{\n// Dome\n"
                "pigment \n{\nClouds \n" +
                    moved_by_1_2_3 +
                    "}\n"
                    "pigment \n{\nStars \n}\n" +
                    moved_by_1_2_3 +
                    "inverse \n"
                    "}\n"
                    "background \n{\n// After\ncolor rgbft <0.000, 0.000, 0.000, 0.000, 0.000>\n}\n");
}

}  // namespace
