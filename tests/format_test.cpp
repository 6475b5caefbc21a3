#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "output/format.h"

namespace {

std::string fixed(double value, int decimals) {
    char text[zem::max_fixed_chars(6) + 1];
    return std::string(text, zem::format_fixed(text, value, decimals));
}

std::string printf_fixed(double value, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Values where a formatter most easily parts from printf: ties at the last
// decimal, values just beside them, signs of zero, subnormals, the extremes.
const double awkward_values[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.0000004, -0.0000004, 0.0000005, 0.0000015, 0.0000025, -0.0000005,
    0.0005, 0.0015, 0.0025, 0.1245, 0.1255, 1.0005, 2.675, 1.5e-7, 9.9999995, 9.9999994999, 999999.9999995,
    0.015, 2.2, 3.3, 1e15, 1e16, 1e20, -1e20, 123456789012345678.0, 4503599627370495.5, 9007199254740993.0,
    DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, 5e-324, DBL_MAX, -DBL_MAX, DBL_EPSILON, 1.0 / 3.0, -2.0 / 3.0,
    0.1, 0.2, 0.3, 0.7, 1e-300, 65535.0, -32768.0,
};

TEST(FormatFixed, MatchesPrintfWithSixAndThreeDecimals) {
    for (double value : awkward_values) {
        EXPECT_EQ(fixed(value, 6), printf_fixed(value, 6)) << value;
        EXPECT_EQ(fixed(value, 3), printf_fixed(value, 3)) << value;
    }
}

TEST(FormatFixed, NonFiniteValuesAsPrintfSpellsThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fixed(nan, 6), "nan");
    EXPECT_EQ(fixed(-nan, 6), "-nan");
    EXPECT_EQ(fixed(std::copysign(nan, -1.0), 6), "-nan");
    EXPECT_EQ(fixed(inf, 6), "inf");
    EXPECT_EQ(fixed(-inf, 3), "-inf");
    for (double value : {nan, -nan, inf, -inf}) EXPECT_EQ(fixed(value, 6), printf_fixed(value, 6));
}

TEST(FormatFixed, TenToTheTwentiethInFull) {
    EXPECT_EQ(fixed(1e20, 6), "100000000000000000000.000000");
    EXPECT_EQ(fixed(DBL_MAX, 6).size(), 309u + 1 + 6);
    EXPECT_EQ(fixed(-DBL_MAX, 6).size(), zem::max_fixed_chars(6));
}

TEST(FormatHex, ZeroPaddedUpperCaseAtLeastTheGivenWidth) {
    auto hex = [](std::uint32_t value, int digits) {
        char text[16];
        return std::string(text, zem::format_hex(text, value, digits));
    };
    EXPECT_EQ(hex(0x0100, 4), "0100");
    EXPECT_EQ(hex(0xABC, 4), "0ABC");
    EXPECT_EQ(hex(0, 4), "0000");
    EXPECT_EQ(hex(0x10000, 4), "10000");  // wider values are not cut
    EXPECT_EQ(hex(0xFFFFFFFF, 4), "FFFFFFFF");
    EXPECT_EQ(hex(0x5, 2), "05");
    EXPECT_EQ(hex(0x1F, 8), "0000001F");
}

TEST(FormatInt, SignedDecimal) {
    auto dec = [](long value) {
        char text[24];
        return std::string(text, zem::format_int(text, value));
    };
    EXPECT_EQ(dec(0), "0");
    EXPECT_EQ(dec(-32768), "-32768");
    EXPECT_EQ(dec(255), "255");
}

}  // namespace
