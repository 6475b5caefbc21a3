/*
 * Checks the scene text written for lathe, prism, sor and polygon chunks. Each test builds a chunk
 * description, passes it through objects() and compares the entire result, blanks and line ends
 * included. The cases vary the point count, the spline type and the sweep type one at a time, so a
 * failure points to the value that caused it.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

// Shape identifiers are not among the description's built-in names, which cover tokens such as
// FLAGS, so they are defined here.
constexpr std::string_view kinds = R"(
define LATHE 131  define POLYGON 189  define PRISM 194  define SOR 237  define SPHERE 239
)";

// The defines go in front of the body because a name is known only after its define.
std::string objects(std::string_view body) {
    return zem_test::section_text("OBJECTSECTION", std::string(kinds) + std::string(body));
}

// Points two to a line, each but the last followed by a comma, then one line
// end more. The sphere after the shape shows that exactly the count was read.
TEST(PointList, LayoutForEachCount) {
    // The line break after every second point and the closing line end add up: an even count ends
    // in a blank line, an odd one does not. Two points give "\n\n", three give "\n" after the
    // last.
    const struct {
        const char* points;
        const char* text;
    } cases[] = {
        {"word 0", "0 ,\n\n"},
        {"word 1 uv 1 2", "1 ,\n<1.000000, 2.000000> \n"},
        {"word 2 uv 1 2 uv 3 4", "2 ,\n<1.000000, 2.000000> ,<3.000000, 4.000000> \n\n"},
        {"word 3 uv 1 2 uv 3 4 uv 5 6", "3 ,\n<1.000000, 2.000000> ,<3.000000, 4.000000> ,\n<5.000000, 6.000000> \n"},
        {"word 4 uv 1 2 uv 3 4 uv 5 6 uv 7 8",
         "4 ,\n<1.000000, 2.000000> ,<3.000000, 4.000000> ,\n<5.000000, 6.000000> ,<7.000000, 8.000000> \n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        // Both kinds must give the same text but for the keyword. Flag word 0x0002 must come out
        // as "open" after the list in each.
        for (const char* kind : {"SOR", "POLYGON"}) {
            const std::string keyword = std::string(kind) == "SOR" ? "sor" : "polygon";
            EXPECT_TEXT(objects(std::string("chunk ") + kind + " { string \"N\" " + c.points +
                                " chunk FLAGS { word 0x0002 } } chunk SPHERE { string \"S\" dvector 0 0 0 double 1 }"),
                        keyword + " \n{\n// N\n" + c.text + "open \n}\n" +
                            "sphere \n{\n// S\n<0.000000, 0.000000, 0.000000> ,1.000000 \n}\n");
        }
    }
}

TEST(Prism, LinearSplineConicSweepFourPoints) {
    // Word 0 is the spline, word 1 the sweep, then come the two heights and the count. Four points
    // fill two lines, hence the blank line before the brace.
    EXPECT_TEXT(objects(R"(chunk PRISM { string "P" word 0 word 1 double 0 1 word 4 uv 0 0 uv 1 0 uv 1 1 uv 0 1 })"),
                "prism \n"
                "{\n"
                "// P\n"
                "linear_spline \n"
                "conic_sweep \n"
                "0.000000 ,1.000000 ,\n"
                "4 ,\n"
                "<0.000000, 0.000000> ,<1.000000, 0.000000> ,\n"
                "<1.000000, 1.000000> ,<0.000000, 1.000000> \n"
                "\n"
                "}\n");
}

// Spline types 0 to 2 and sweep types 0 and 1 have keywords; others write
// unknown_token, and the values after them are read as usual.
TEST(SweptShapes, SplineAndSweepTypes) {
    // 3 is the first value past the known ones, 65535 the largest a Word holds.
    const struct {
        int spline;
        const char* spline_line;
    } splines[] = {
        {0, "linear_spline \n"}, {1, "quadratic_spline \n"},  {2, "cubic_spline \n"},
        {3, "unknown_token \n"}, {65535, "unknown_token \n"},
    };
    for (const auto& s : splines) {
        SCOPED_TRACE(s.spline);
        EXPECT_TEXT(objects("chunk LATHE { string \"L\" word " + std::to_string(s.spline) + " word 1 uv 0.5 2 }"),
                    std::string("lathe \n{\n// L\n") + s.spline_line + "1 ,\n<0.500000, 2.000000> \n}\n");
    }
    const struct {
        int sweep;
        const char* sweep_line;
    } sweeps[] = {{0, "linear_sweep \n"}, {1, "conic_sweep \n"}, {2, "unknown_token \n"}};
    // The spline stays at 2, cubic, so only the sweep line may change between cases.
    for (const auto& s : sweeps) {
        SCOPED_TRACE(s.sweep);
        EXPECT_TEXT(objects("chunk PRISM { string \"P\" word 2 word " + std::to_string(s.sweep) +
                            " double -1 2.5 word 1 uv 3 4 }"),
                    std::string("prism \n{\n// P\ncubic_spline \n") + s.sweep_line +
                        "-1.000000 ,2.500000 ,\n1 ,\n<3.000000, 4.000000> \n}\n");
    }
}

}  // namespace
