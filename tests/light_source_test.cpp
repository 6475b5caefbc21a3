/*
 * Checks the scene text written for a light source chunk in an object section. Each test describes
 * the chunk in a small text notation, objects() puts the chunk type numbers ahead of it and hands
 * both to section_text, and EXPECT_TEXT compares the result with the expected scene text. The
 * light's values are read by position, so a description must give them in stored order, with
 * optional groups present exactly when the light type or area flag calls for them; child chunks
 * come after the values.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// These definitions let the descriptions name chunk types instead of giving numbers. FLAGS and
// TEXTUREREF are used below without a definition here, so section_text has to know them already.
constexpr std::string_view kinds = R"(
define LIGHT_SOURCE 133  define LOOKS_LIKE 140  define SPHERE 239  define BOX 32  define MATRIX 146
define BOUNDED_BY 31
)";

std::string objects(std::string_view body) {
    return zem_test::section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

// The values after the area flag of a light without area, jitter or track.
constexpr std::string_view plain_tail = "double 0 0 0 1 word 0 word 0 word 0";
// The four doubles and the first word of plain_tail give these five lines. Its last two words are
// jitter and track, which write no line at 0.
constexpr std::string_view plain_tail_text =
    "fade_distance 0.000000 \n"
    "fade_power 0.000000 \n"
    "atmospheric_attenuation 0.000000 \n"
    "atmosphere 1.000000 \n"
    "adaptive 0 \n";

// Type 1 writes no type line, so the fade distance follows the colour directly. The text is
// spelled out in full here, which also checks the lines that plain_tail_text shares among the
// later tests.
TEST(LightSource, WhitePointLight) {
    EXPECT_TEXT(objects(R"(chunk LIGHT_SOURCE { string "Lamp" word 1 dvector 0 10 0 colour 1 1 1 0 0
                               word 0 double 0 0 0 1 word 0 word 0 word 0 })"),
                "light_source \n"
                "{\n"
                "// Lamp\n"
                "<0.000000, 10.000000, 0.000000> \n"
                "color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>\n"
                "fade_distance 0.000000 \n"
                "fade_power 0.000000 \n"
                "atmospheric_attenuation 0.000000 \n"
                "atmosphere 1.000000 \n"
                "adaptive 0 \n"
                "}\n");
}

// The light type picks the type line (its keyword with no blank after it)
// and whether the four spotlight values are stored. Types without a keyword
// write unknown_token and store no spotlight values.
TEST(LightSource, EachLightType) {
    // Three different values make a swap of tightness, radius and falloff show up in the text. The
    // trailing blank keeps the last number apart from the area flag that follows.
    constexpr std::string_view aim = "dvector 1 2 3 double 0.5 0.25 0.125 ";
    constexpr std::string_view aim_text =
        "point_at <1.000000, 2.000000, 3.000000> \n"
        "tightness 0.500000 \n"
        "radius 0.250000 \n"
        "falloff 0.125000 \n";
    // 0 and 5 lie just outside the types with a meaning, and 65535 is the largest 16-bit word. A
    // wrong aimed value would shift every later value, since nothing in the chunk marks where the
    // spotlight values start.
    const struct {
        int type;
        bool aimed;
        const char* type_line;
    } cases[] = {
        {1, false, ""},
        {2, true, "spotlight\n"},
        {3, false, "shadowless\n"},
        {4, true, "cylinder\n"},
        {0, false, "unknown_token\n"},
        {5, false, "unknown_token\n"},
        {65535, false, "unknown_token\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // For type 2 the colour is followed by the point and three doubles, then the area flag;
        // for type 3 the area flag comes right after the colour.
        const std::string description = "chunk LIGHT_SOURCE { string \"L\" word " + std::to_string(c.type) +
                                        " dvector 0 0 0 colour 1 0.5 0 0 0 " + (c.aimed ? std::string(aim) : "") +
                                        "word 0 " + std::string(plain_tail) + " }";
        EXPECT_TEXT(objects(description),
                    "light_source \n{\n// L\n<0.000000, 0.000000, 0.000000> \n"
                    "color rgbft <1.000, 0.500, 0.000, 0.000, 0.000>\n" +
                        std::string(c.type_line) + (c.aimed ? std::string(aim_text) : "") +
                        std::string(plain_tail_text) + "}\n");
    }
}

// Area flag 1 brings two vectors and two counts, here 3 and 4, before the fade distance. In the
// closing words 2 1 1, adaptive is written as a number, while jitter and track write just their
// keyword.
TEST(LightSource, AreaLightJitterAndTrack) {
    EXPECT_TEXT(objects(R"(chunk LIGHT_SOURCE { string "A" word 1 dvector 0 0 0 colour 1 1 1 0 0
                               word 1 dvector 1 0 0 dvector 0 0 1 word 3 word 4
                               double 2 1.5 0.5 1 word 2 word 1 word 1 })"),
                "light_source \n{\n// A\n<0.000000, 0.000000, 0.000000> \n"
                "color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>\n"
                "area_light \n"
                "<1.000000, 0.000000, 0.000000> ,\n"
                "<0.000000, 0.000000, 1.000000> ,\n"
                "3 ,\n"
                "4 \n"
                "fade_distance 2.000000 \n"
                "fade_power 1.500000 \n"
                "atmospheric_attenuation 0.500000 \n"
                "atmosphere 1.000000 \n"
                "adaptive 2 \n"
                "jitter \n"
                "track \n"
                "}\n");
}

// Only a 1 sets the area flag, jitter or track: with 2 no area values are
// read, so the fade distance follows the flag directly.
TEST(LightSource, FlagsOtherThanOneAreOff) {
    // 2 and 0xFFFF are both nonzero, so a plain truth test in the writer would fail here.
    EXPECT_TEXT(objects(R"(chunk LIGHT_SOURCE { string "L" word 1 dvector 0 0 0 colour 1 1 1 0 0
                               word 2 double 0 0 0 1 word 0 word 2 word 0xFFFF })"),
                "light_source \n{\n// L\n<0.000000, 0.000000, 0.000000> \n"
                "color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>\n" +
                    std::string(plain_tail_text) + "}\n");
}

// looks_like blocks in file order, an empty one included; modifiers and
// objects standing directly in the light are skipped.
TEST(LightSource, LooksLikeListsAndNoModifiers) {
    // The skipped children stand between the two LOOKS_LIKE chunks, so the second block appears
    // only if the walk steps over each of them whole and goes on.
    EXPECT_TEXT(objects(R"(chunk LIGHT_SOURCE { string "L" word 1 dvector 0 0 0 colour 1 1 1 0 0
                               word 0 double 0 0 0 1 word 0 word 0 word 0
                               chunk LOOKS_LIKE { chunk SPHERE { string "Bulb" dvector 0 0 0 double 0.5 } }
                               chunk MATRIX { matrix 1 0 0 0 1 0 0 0 1 5 5 5 }
                               chunk FLAGS { word 0x0800 }
                               chunk TEXTUREREF { string "Glass" }
                               chunk BOUNDED_BY { chunk BOX { string "B" dvector 0 0 0 dvector 1 1 1 } }
                               chunk SPHERE { string "stray" dvector 0 0 0 double 1 }
                               chunk LOOKS_LIKE { }
                           })"),
                "light_source \n{\n// L\n<0.000000, 0.000000, 0.000000> \n"
                "color rgbft <1.000, 1.000, 1.000, 0.000, 0.000>\n" +
                    std::string(plain_tail_text) +
                    "looks_like \n{\n"
                    "sphere \n{\n// Bulb\n<0.000000, 0.000000, 0.000000> ,0.500000 \n}\n"
                    "}\n"
                    "looks_like \n{\n}\n"
                    "}\n");
}

}  // namespace
