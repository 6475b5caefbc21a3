/*
 * Checks the scene text written for five object kinds: bicubic patch, height field, julia fractal
 * and text, with their values in stored order. Each test describes one chunk in a small script
 * language, and objects() puts the keyword table before it and has it run as an object section.
 * The text that comes back is compared whole, so blanks, commas and line ends count as much as the
 * numbers. Chunks that need modifiers carry a nested FLAGS chunk after their own fields, and its
 * keyword is expected last, before the closing brace.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// Names for numbers used in the scripts, both as chunk kinds (TEXT) and as word values inside a
// chunk (TGA, TTF). The newline before the closing delimiter matters: bodies are appended
// directly, and without it the last number would run into the word "chunk".
constexpr std::string_view kinds = R"(
define BICUBIC_PATCH 27  define HEIGHT_FIELD 113  define JULIA_FRACTAL 129  define TEXT 258
define TGA 261  define TTF 274  define SPHERE 239
)";

std::string objects(std::string_view body) {
    return zem_test::section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

TEST(BicubicPatch, SixteenPointsFourToALine) {
    std::string points;
    // Point i has x = i, so a lost or swapped point shows in the expected text: point 4 must open
    // the second row. The leading blank separates each point from whatever precedes it.
    for (int i = 0; i < 16; ++i) points += " dvector " + std::to_string(i) + " 0 1";
    // The step counts differ, 3 and 4, so exchanging u and v would fail. A comma follows every
    // point but the last, and flag 0x0040 gives the sturm line.
    EXPECT_TEXT(objects("chunk BICUBIC_PATCH { string \"Patch\" word 1 double 0.01 word 3 word 4" + points +
                        " chunk FLAGS { word 0x0040 } }"),
                "bicubic_patch \n{\n// Patch\n"
                "type 1 \n"
                "flatness 0.010000 \n"
                "u_steps 3 \n"
                "v_steps 4 \n"
                "<0.000000, 0.000000, 1.000000> ,<1.000000, 0.000000, 1.000000> ,"
                "<2.000000, 0.000000, 1.000000> ,<3.000000, 0.000000, 1.000000> ,\n"
                "<4.000000, 0.000000, 1.000000> ,<5.000000, 0.000000, 1.000000> ,"
                "<6.000000, 0.000000, 1.000000> ,<7.000000, 0.000000, 1.000000> ,\n"
                "<8.000000, 0.000000, 1.000000> ,<9.000000, 0.000000, 1.000000> ,"
                "<10.000000, 0.000000, 1.000000> ,<11.000000, 0.000000, 1.000000> ,\n"
                "<12.000000, 0.000000, 1.000000> ,<13.000000, 0.000000, 1.000000> ,"
                "<14.000000, 0.000000, 1.000000> ,<15.000000, 0.000000, 1.000000> \n"
                "\n"
                "sturm \n"
                "}\n");
}

TEST(HeightField, ImageFileAndWaterLevel) {
    // The image type is a word stored before the file name: TGA, 261, is written as tga. Flag
    // 0x0008 gives smooth.
    EXPECT_TEXT(objects(R"(chunk HEIGHT_FIELD { string "Hills" word TGA string "hills.tga" double 0.25
                               chunk FLAGS { word 0x0008 } })"),
                "height_field \n{\n// Hills\n"
                "tga \"hills.tga\"\n"
                "water_level 0.250000 \n"
                "smooth \n"
                "}\n");
}

// The julia parameter and slice normal are written without blanks; only the
// pwr function (14) is followed by its two exponents in the file.
TEST(JuliaFractal, ValuesWithAndWithoutExponents) {
    // These fields follow the function word, or the exponents of pwr. Reading too few or too many
    // exponents would shift them, so the unchanged tail also checks how much was consumed.
    constexpr std::string_view tail = "word 20 double 0.001 double 0 0 0 1 double 0.5";
    constexpr std::string_view tail_text =
        "max_iteration 20 \n"
        "precision 0.001000 \n"
        "slice <0.000000,0.000000,0.000000,1.000000>,0.500000 \n";
    // Numbers without a keyword, such as algebra 2 or function 18, become unknown_token, and the
    // fields after them are still read.
    const struct {
        const char* algebra_and_function;
        const char* text;
    } cases[] = {
        {"word 0 word 15", "quaternion \nsqr \n"},
        {"word 1 word 0", "hypercomplex \nexp \n"},
        {"word 0 word 17", "quaternion \nreciprocal \n"},
        {"word 1 word 14 double 2 3", "hypercomplex \npwr (2.000000 ,3.000000 )\n"},
        {"word 2 word 18", "unknown_token \nunknown_token \n"},
        {"word 0 word 65535", "quaternion \nunknown_token \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algebra_and_function);
        EXPECT_TEXT(objects(std::string("chunk JULIA_FRACTAL { string \"J\" double -0.083 0.0 -0.83 -0.025 ") +
                            c.algebra_and_function + " " + std::string(tail) + " }"),
                    std::string("julia_fractal \n{\n// J\n<-0.083000,0.000000,-0.830000,-0.025000>\n") + c.text +
                        std::string(tail_text) + "}\n");
    }
}

TEST(Text, FontTextThicknessAndOffset) {
    // Font, text and thickness each end in a comma, but the offset does not, being the last
    // argument.
    EXPECT_TEXT(objects(R"(chunk TEXT { string "Title" word TTF string "f.ttf" string "Hi" double 1 dvector 0 0 0 })"),
                "text \n"
                "{\n"
                "// Title\n"
                "ttf \"f.ttf\",\n"
                "\"Hi\",\n"
                "1.000000 ,\n"
                "<0.000000, 0.000000, 0.000000> \n"
                "}\n");
    // An empty text, and a font type that names no keyword.
    EXPECT_TEXT(objects(R"(chunk TEXT { string "T" word 300 string "a.ttf" string "" double 0.5 dvector 0.1 0 0
                               chunk FLAGS { word 0x0001 } })"),
                "text \n{\n// T\n"
                "unknown_token \"a.ttf\",\n"
                "\"\",\n"
                "0.500000 ,\n"
                "<0.100000, 0.000000, 0.000000> \n"
                "no_shadow \n"
                "}\n");
    // The texts are quoted safely: a double quote inside cannot end them.
    EXPECT_TEXT(
        objects(R"(chunk TEXT { string "Q" word TTF string "f.ttf" string "say \"100%\"" double 1 dvector 0 0 0 })"),
        "text \n{\n// Q\n"
        "ttf \"f.ttf\",\n"
        "\"say \\\"100%\\\"\",\n"
        "1.000000 ,\n"
        "<0.000000, 0.000000, 0.000000> \n"
        "}\n");
}

}  // namespace
