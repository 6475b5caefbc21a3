#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "output/numbers.h"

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
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    -0.5,
    0.0000004,
    -0.0000004,
    0.0000005,
    0.0000015,
    0.0000025,
    -0.0000005,
    0.0005,
    0.0015,
    0.0025,
    0.1245,
    0.1255,
    1.0005,
    2.675,
    1.5e-7,
    9.9999995,
    9.9999994999,
    999999.9999995,
    0.015,
    2.2,
    3.3,
    1e15,
    1e16,
    1e20,
    -1e20,
    123456789012345678.0,
    4503599627370495.5,
    9007199254740993.0,
    DBL_MIN,
    -DBL_MIN,
    DBL_TRUE_MIN,
    5e-324,
    DBL_MAX,
    -DBL_MAX,
    DBL_EPSILON,
    1.0 / 3.0,
    -2.0 / 3.0,
    0.1,
    0.2,
    0.3,
    0.7,
    1e-300,
    65535.0,
    -32768.0,
};

TEST(FormatFixed, MatchesPrintfWithSixAndThreeDecimals) {
    for (double value : awkward_values) {
        EXPECT_EQ(fixed(value, 6), printf_fixed(value, 6)) << value;
        EXPECT_EQ(fixed(value, 3), printf_fixed(value, 3)) << value;
    }
}

// Values whose exact binary value lies halfway between two outputs: odd
// multiples of 2^-7 for six decimals (10^6 = 2^6 * 5^6) and of 2^-4 for
// three, in both signs and at several magnitudes, each with its two
// neighbours one unit in the last place away. Also the edges of the
// magnitudes the fast road takes (2^32), carries that ripple into the whole
// part, and the smallest numbers that round away from zero.
std::vector<double> tie_and_edge_values() {
    std::vector<double> values;
    for (int scale : {7, 4}) {
        for (double odd : {1.0, 3.0, 5.0, 7.0, 125.0, 1001.0, 65535.0, 16777215.0, 4294967295.0}) {
            values.push_back(std::ldexp(odd, -scale));
        }
    }
    for (double base : {4294967296.0, 4294967295.0, 2147483648.0, 1e9, 999999.9999995, 9.9999995, 0.9999995, 0.0000005,
                        0.0005, 4294967295.9999995, 4294967295.9995, 1e-6, 1e-3, 5e-7, 5e-4}) {
        values.push_back(base);
    }
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(std::nextafter(values[i], 0.0));
        values.push_back(std::nextafter(values[i], HUGE_VAL));
    }
    for (std::size_t i = 0, n = values.size(); i < n; ++i) values.push_back(-values[i]);
    return values;
}

TEST(FormatFixed, TiesRoundToEvenAndEdgesMatchPrintf) {
    for (double value : tie_and_edge_values()) {
        EXPECT_EQ(fixed(value, 6), printf_fixed(value, 6)) << std::hexfloat << value;
        EXPECT_EQ(fixed(value, 3), printf_fixed(value, 3)) << std::hexfloat << value;
    }
    // Spelled out, so that a printf that rounded otherwise would show too.
    EXPECT_EQ(fixed(0.0078125, 6), "0.007812");  // 1/128: the tie goes to the even 2
    EXPECT_EQ(fixed(0.0234375, 6), "0.023438");  // 3/128: to the even 8
    EXPECT_EQ(fixed(-0.0625, 3), "-0.062");
    EXPECT_EQ(fixed(0.1875, 3), "0.188");
    EXPECT_EQ(fixed(-1e-9, 6), "-0.000000");
    EXPECT_EQ(fixed(4294967295.9999995, 6), printf_fixed(4294967295.9999995, 6));
}

// A sweep with a fixed seed over the kinds of number a file holds: any bit
// pattern, magnitudes from 2^-40 to 2^40 with every mantissa, dyadic
// fractions (ties among them) and decimal-looking values.
TEST(FormatFixed, RandomSweepMatchesPrintf) {
    std::mt19937_64 random(20240601);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        switch (i % 4) {
        case 0: value = std::bit_cast<double>(random()); break;
        case 1: {
            const std::uint64_t exponent = 1023 - 40 + random() % 80;
            value = std::bit_cast<double>((random() & 0x800FFFFFFFFFFFFF) | exponent << 52);
            break;
        }
        case 2: value = std::ldexp(static_cast<double>(random() % 1000000001), -static_cast<int>(random() % 40)); break;
        default: value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000000000) - 1000000000000) / 1e6;
        }
        for (int decimals : {6, 3}) {
            const std::string ours = fixed(value, decimals);
            const std::string theirs = printf_fixed(value, decimals);
            if (ours != theirs && ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: " << ours << " vs "
                              << theirs;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The value a text stands for is what a reader of printf's text gets back:
// over the awkward values, the ties and a seeded sweep, with both
// precisions; the sign of a zero kept.
TEST(FixedValue, IsPrintfsTextReadBack) {
    std::vector<double> values(std::begin(awkward_values), std::end(awkward_values));
    const std::vector<double> ties = tie_and_edge_values();
    values.insert(values.end(), ties.begin(), ties.end());
    std::mt19937_64 random(20270102);
    for (int i = 0; i < 100000; ++i) {
        values.push_back(i % 2 == 0
                             ? std::bit_cast<double>(random())
                             : std::ldexp(static_cast<double>(random() % 100000001), -static_cast<int>(random() % 48)));
    }
    int mismatches = 0;
    for (const double value : values) {
        if (std::isnan(value)) continue;
        for (const int decimals : {6, 3}) {
            const double ours = zem::fixed_value(value, decimals);
            const double theirs = std::strtod(printf_fixed(value, decimals).c_str(), nullptr);
            if (std::bit_cast<std::uint64_t>(ours) != std::bit_cast<std::uint64_t>(theirs) && ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: " << ours << " vs "
                              << theirs;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(std::isnan(zem::fixed_value(std::nan(""), 6)));
    EXPECT_EQ(zem::fixed_value(HUGE_VAL, 6), HUGE_VAL);
    EXPECT_EQ(zem::fixed_value(1.9999996, 6), 2.0);
    EXPECT_EQ(zem::fixed_value(1.9999994, 6), 1.999999);
}

// The scene text copies the text that the trace made of a value: whatever
// was kept before, and whatever took its place since, a value recalled has
// its own text, never that of a value kept in the same place, of its
// neighbour by one unit of the last bit, or of zero of the other sign.
TEST(RememberedNumbers, RecallGivesEachValueItsOwnText) {
    std::mt19937_64 random(20261224);
    std::vector<double> values(std::begin(awkward_values), std::end(awkward_values));
    for (int i = 0; i < 20000; ++i) {
        const double value = static_cast<double>(static_cast<std::int64_t>(random() % 2000000000) - 1000000000) / 1e3;
        values.push_back(value);
        values.push_back(std::nextafter(value, INFINITY));
    }
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    values.push_back(-std::numeric_limits<double>::infinity());
    char text[zem::max_fixed_chars(6) + 1];
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double kept = values[i];
        EXPECT_EQ(std::string(text, zem::remember_fixed6(text, kept)), printf_fixed(kept, 6));
        // What was kept just now, long ago, or never (the neighbour of the
        // next value, before it is kept).
        for (const double value :
             {kept, values[random() % (i + 1)], std::nextafter(values[(i + 1) % values.size()], 0.0)}) {
            std::fill(std::begin(text), std::end(text), '#');
            const std::string recalled(text, zem::recall_fixed6(text, value));
            if (recalled != printf_fixed(value, 6) && ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << value << ": " << recalled << " vs " << printf_fixed(value, 6);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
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

// The lengths that the trace counts against the output budget before its
// text is made: each must be that of the text, or the budget would let too
// much through or stop short. Whole parts of all nines, where rounding
// adds a digit, come with their neighbours on both sides of the carry.
TEST(FormatLengths, FixedLengthIsTheLengthOfTheText) {
    std::vector<double> values(std::begin(awkward_values), std::end(awkward_values));
    const std::vector<double> edges = tie_and_edge_values();
    values.insert(values.end(), edges.begin(), edges.end());
    for (double nines = 9; nines < 1e10; nines = nines * 10 + 9) {
        for (double value :
             {nines, nines + 0.4999995, nines + 0.9999994, nines + 0.9999995, nines + 0.99999951, nines + 1}) {
            values.push_back(value);
            values.push_back(std::nextafter(value, 0.0));
            values.push_back(std::nextafter(value, HUGE_VAL));
        }
    }
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        values.push_back(value);
    }
    std::mt19937_64 random(5);
    for (int i = 0; i < 100000; ++i) {
        values.push_back(i % 2 == 0
                             ? std::bit_cast<double>(random())
                             : std::ldexp(static_cast<double>(random() % 100000000), -static_cast<int>(random() % 40)));
    }
    for (std::size_t i = 0, n = values.size(); i < n; ++i) values.push_back(-values[i]);
    int mismatches = 0;
    for (double value : values) {
        for (int decimals : {6, 3}) {
            const std::size_t length = fixed(value, decimals).size();
            if (zem::fixed_length(value, decimals) != length && ++mismatches <= 10) {
                ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: counted "
                              << zem::fixed_length(value, decimals) << ", written " << length;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FormatLengths, HexAndIntLengthsAreTheLengthsOfTheText) {
    for (const std::uint32_t value : {0u, 1u, 0xFu, 0x10u, 0xFFu, 0x100u, 0xFFFu, 0x1000u, 0xFFFFu, 0x10000u,
                                      0xFFFFFFFu, 0x10000000u, 0xFFFFFFFFu}) {
        for (const int digits : {1, 2, 4, 8}) {
            char text[16];
            EXPECT_EQ(zem::hex_length(value, digits),
                      static_cast<std::size_t>(zem::format_hex(text, value, digits) - text))
                << std::hex << value << " in " << digits;
        }
    }
    for (const long value : {0L, 9L, 10L, 255L, -1L, -32768L, LONG_MAX, LONG_MIN}) {
        char text[24];
        EXPECT_EQ(zem::int_length(value), static_cast<std::size_t>(zem::format_int(text, value) - text)) << value;
    }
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

TEST(FormatExponent, MatchesPrintfOverTheAwkwardValues) {
    for (double value : awkward_values) {
        char text[zem::max_exponent_chars(6) + 1];
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6e", value);
        EXPECT_EQ(std::string(text, zem::format_exponent(text, value, 6)), expected) << value;
    }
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
