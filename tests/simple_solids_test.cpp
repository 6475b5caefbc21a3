/*
 * Feeds small object sections, written as chunk source text, through the translator and compares
 * the scene text that comes out, blanks and line breaks included. The fixed-size solids and the
 * poly are driven by tables whose rows hold the input values and the text expected for them. A
 * modifier or a second solid placed after the values shows where reading stopped, since one value
 * too few or too many would shift everything behind it. The last test runs a whole file instead
 * and checks status, messages, scene and trace when a poly asks for more than the output budget
 * allows.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// These defines let the bodies below name a chunk's kind by word instead of by its numeric token.
// They must come before the first chunk that uses them, so each body is appended after this text.
constexpr std::string_view kinds = R"(
define BOX 32  define CONE 55  define CYLINDER 69  define DISC 78  define PLANE 185  define POLY 188
define QUADRIC 197  define SPHERE 239  define SUPERELLIPSOID 250  define TORUS 267  define TRIANGLE 272
define SMOOTH_TRIANGLE 236
)";

// The result starts at the solid's own first line: the "// scene" and "// Object Section" heads,
// which the whole scene in HugeOrderEndsAtTheOutputLimit begins with, are not in it.
std::string objects(std::string_view body) {
    return zem_test::section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

// Each solid's values in file order and its values line, with a flag Word
// after the values to show that the modifiers follow the last value.
TEST(SimpleSolids, ValuesLineOfEachKind) {
    // Each text stops after the values line, with the block still open, so that both checks below
    // can add their own ending. Blanks count: values are parted by " ,", and the line ends in a
    // blank except for the superellipsoid, whose pair stands in angle brackets.
    const struct {
        const char* kind;
        const char* values;
        const char* text;
    } cases[] = {
        {"BOX", "dvector 1 2 3 dvector 4 5 6",
         "box \n{\n// N\n<1.000000, 2.000000, 3.000000> ,<4.000000, 5.000000, 6.000000> \n"},
        {"CONE", "dvector 0 0 0 double 1 dvector 0 2 0 double 0.5",
         "cone \n{\n// N\n<0.000000, 0.000000, 0.000000> ,1.000000 ,<0.000000, 2.000000, 0.000000> ,0.500000 \n"},
        {"CYLINDER", "dvector 0 0 0 dvector 0 3 0 double 0.25",
         "cylinder \n{\n// N\n<0.000000, 0.000000, 0.000000> ,<0.000000, 3.000000, 0.000000> ,0.250000 \n"},
        {"DISC", "dvector 1 1 1 dvector 0 1 0 double 2 double 0.5",
         "disc \n{\n// N\n<1.000000, 1.000000, 1.000000> ,<0.000000, 1.000000, 0.000000> ,2.000000 ,0.500000 \n"},
        {"PLANE", "dvector 0 1 0 double -1.5", "plane \n{\n// N\n<0.000000, 1.000000, 0.000000> ,-1.500000 \n"},
        {"QUADRIC", "dvector 1 2 3 dvector 4 5 6 dvector 7 8 9 double -10",
         "quadric \n{\n// N\n<1.000000, 2.000000, 3.000000> ,<4.000000, 5.000000, 6.000000> ,"
         "<7.000000, 8.000000, 9.000000> ,-10.000000 \n"},
        {"SPHERE", "dvector 0 1 2 double 3", "sphere \n{\n// N\n<0.000000, 1.000000, 2.000000> ,3.000000 \n"},
        {"SUPERELLIPSOID", "double 0.25 double 0.75", "superellipsoid \n{\n// N\n< 0.250000 ,0.750000 >\n"},
        {"TORUS", "double 2 double 0.125", "torus \n{\n// N\n2.000000 ,0.125000 \n"},
        {"TRIANGLE", "dvector 0 0 0 dvector 1 0 0 dvector 0 1 0",
         "triangle \n{\n// N\n<0.000000, 0.000000, 0.000000> ,<1.000000, 0.000000, 0.000000> ,"
         "<0.000000, 1.000000, 0.000000> \n"},
        {"SMOOTH_TRIANGLE", "dvector 0 0 0 dvector 0 0 1 dvector 1 0 0 dvector 0 0.5 1 dvector 0 1 0 dvector 0 0 -1",
         "smooth_triangle \n{\n// N\n<0.000000, 0.000000, 0.000000> ,<0.000000, 0.000000, 1.000000> ,"
         "<1.000000, 0.000000, 0.000000> ,<0.000000, 0.500000, 1.000000> ,<0.000000, 1.000000, 0.000000> ,"
         "<0.000000, 0.000000, -1.000000> \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_TEXT(
            objects(std::string("chunk ") + c.kind + " { string \"N\" " + c.values + " chunk FLAGS { word 0x0001 } }"),
            std::string(c.text) + "no_shadow \n}\n");
        // Without a modifier the block must close straight after the values line, with no empty
        // line or flag left in between.
        EXPECT_TEXT(objects(std::string("chunk ") + c.kind + " { string \"N\" " + c.values + " }"),
                    std::string(c.text) + "}\n");
    }
}

// One "double" keyword covers both radii here, and the flag Word 0x0800 gives hollow where 0x0001
// above gives no_shadow.
TEST(SimpleSolids, TorusWithTheHollowFlag) {
    EXPECT_TEXT(objects(R"(chunk TORUS { string "Ring" double 1 0.25 chunk FLAGS { word 0x0800 } })"),
                "torus \n"
                "{\n"
                "// Ring\n"
                "1.000000 ,0.250000 \n"
                "hollow \n"
                "}\n");
}

// The coefficient count (n+1)(n+2)(n+3)/6 and its layout, four to a line.
TEST(Poly, CoefficientsOfEachOrderFourToALine) {
    // Order 2 gives 3*4*5/6 = 10 coefficients, in lines of 4, 4 and 2, with the bracket closing on
    // the last line. Orders 1 and 3 give 4 and 20, multiples of four, so the last line is full: it
    // ends without a comma and the bracket stands on a line of its own.
    const struct {
        const char* order_and_coefficients;
        const char* text;
    } cases[] = {
        {"word 0 double 7", "0 ,\n<7.000000 >\n"},
        {"word 1 double 1 2 3 4", "1 ,\n<1.000000 ,2.000000 ,3.000000 ,4.000000 \n>\n"},
        {"word 2 double 1 2 3 4 5 6 7 8 9 10",
         "2 ,\n"
         "<1.000000 ,2.000000 ,3.000000 ,4.000000 ,\n"
         "5.000000 ,6.000000 ,7.000000 ,8.000000 ,\n"
         "9.000000 ,10.000000 >\n"},
        {"word 3 double 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
         "3 ,\n"
         "<1.000000 ,2.000000 ,3.000000 ,4.000000 ,\n"
         "5.000000 ,6.000000 ,7.000000 ,8.000000 ,\n"
         "9.000000 ,10.000000 ,11.000000 ,12.000000 ,\n"
         "13.000000 ,14.000000 ,15.000000 ,16.000000 ,\n"
         "17.000000 ,18.000000 ,19.000000 ,20.000000 \n"
         ">\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order_and_coefficients);
        // The sphere after the poly shows that exactly the count was read.
        EXPECT_TEXT(objects(std::string("chunk POLY { string \"P\" ") + c.order_and_coefficients +
                            " chunk FLAGS { word 0x0040 } } chunk SPHERE { string \"S\" dvector 0 0 0 double 1 }"),
                    std::string("poly \n{\n// P\n") + c.text + "sturm \n}\n" +
                        "sphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,1.000000 \n}\n");
    }
}

// Order 65535 asks for about 4.7e13 coefficients, read on past the end of the
// file. The trace stops at its budget first, and the scene's budget then ends
// the run, quickly, with what was written so far.
TEST(Poly, HugeOrderEndsAtTheOutputLimit) {
    const zem::TranslationResult result =
        zem_test::translate(zem_test::file_with_section("OBJECTSECTION", std::string(kinds) + R"(
            chunk POLY { string "P" word 65535 double 1 2 3 4 5 })"));
    // Reaching the limit is reported as status 1, yet the result still carries the partial scene
    // and trace checked below.
    EXPECT_EQ(result.status, 1);
    EXPECT_TEXT(result.messages, std::string(zem_test::banner) +
                                     "Zem File version: 0001\nPovray Section version: 0001\n"
                                     "!! Trace limit reached: zem.log stops here\n!! Output limit reached\n" +
                                     std::string(zem_test::short_poly_line));
    // The order is written as a signed Word; bytes past the end read as 0xFF,
    // a negative NaN.
    const std::string head =
        "// scene\n// Object Section\npoly \n{\n// P\n-1 ,\n"
        "<1.000000 ,2.000000 ,3.000000 ,4.000000 ,\n5.000000 ,-nan ,-nan ,-nan ,\n-nan ,";
    // Only the start is compared, as the rest is megabytes of further coefficients.
    EXPECT_EQ(result.scene.substr(0, head.size()), head);
    for (const std::string* text : {&result.scene, &result.trace}) {
        // Scene and trace are each held to 64 MiB, 67108864 bytes. Ending within 4096 bytes of
        // that shows that the limit stopped them, not an earlier error, while leaving room for a
        // last write that did not fit.
        EXPECT_LE(text->size(), std::uint64_t{64} << 20);
        EXPECT_GT(text->size(), (std::uint64_t{64} << 20) - 4096);
    }
}

}  // namespace
