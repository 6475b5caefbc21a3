/*
 * Exercises the functions that read single values from the input, using a few bytes held in memory
 * and described as text. A test loads its bytes with use(), calls the readers in the order the
 * values were written, and compares the returned values and often the trace text. The readers take
 * no arguments and share one input position and one trace, so each call starts where the last one
 * stopped, and a reader that consumes too much or too little spoils the checks after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "walk/input.h"
#include "walk/trace.h"
#include "walk/readers.h"
#include "support/text_compare.h"
#include "support/input_fixture.h"

namespace {

// The readers over bytes in memory, with the trace kept in a string.
using Readers = zem_test::InputFixture;

// The low byte comes first: 01 80 gives 0x8001, and 02 00 01 00 gives 0x00010002.
TEST_F(Readers, WordsAndDWordsAreLittleEndian) {
    use("bytes 01 80 02 00 01 00 7F");
    EXPECT_EQ(zem::read_word(), 0x8001);
    EXPECT_EQ(zem::read_dword(), 0x00010002u);
    EXPECT_EQ(zem::read_byte(), 0x7F);
    EXPECT_TEXT(trace(), "Word: 0x8001\nDWord: 0x00010002\nByte: 0x7F\n");
}

// The single byte 12 becomes the low half of the first word and the missing high half reads as FF,
// hence 0xFF12.
TEST_F(Readers, EveryByteThePastEndReadsAs0xFF) {
    use("bytes 12");
    EXPECT_EQ(zem::read_word(), 0xFF12);
    EXPECT_EQ(zem::read_word(), 0xFFFF);
    EXPECT_EQ(zem::read_dword(), 0xFFFFFFFFu);
    EXPECT_EQ(zem::read_byte(), 0xFF);
    EXPECT_TEXT(trace(), "Word: 0xFF12\nWord: 0xFFFF\nDWord: 0xFFFFFFFF\nByte: 0xFF\n");
}

TEST_F(Readers, StringsOccupyAnEvenNumberOfBytes) {
    // Length 0 and 2 take a pad byte, length 1 and 255 none.
    const struct {
        std::string description;
        std::string text;
        std::uint64_t size;
    } cases[] = {
        {R"(string "")", "", 2},
        {R"(string "A")", "A", 2},
        {R"(string "AB")", "AB", 4},
        {"string \"" + std::string(255, 'x') + "\"", std::string(255, 'x'), 256},
    };
    for (const auto& c : cases) {
        use(c.description + " word 0x1234");
        EXPECT_EQ(zem::read_string(), c.text);
        // The size counts the length byte, the text and any pad: "AB" takes 1 + 2 + 1 = 4 bytes,
        // and 255 characters take 1 + 255 = 256.
        EXPECT_EQ(zem::input_position(), c.size);
        EXPECT_EQ(zem::read_word(), 0x1234);
    }
}

TEST_F(Readers, StringTraceLineShowsLengthAndText) {
    use(R"(string "" string "Red")");
    zem::read_string();
    zem::read_string();
    EXPECT_TEXT(trace(), "String: (0) \"\"\nString: (3) \"Red\"\n");
}

// The stored length, 5, decides how far the input advances and is what the trace shows, although
// the returned text stops after two characters. With the length byte that makes 6 bytes, so no pad
// precedes the word.
TEST_F(Readers, ZeroByteEndsTheTextButNotTheString) {
    use(R"(string "AB\0CD" word 7)");
    EXPECT_EQ(zem::read_string(), "AB");
    EXPECT_EQ(zem::read_word(), 7);
    EXPECT_TEXT(trace(), "String: (5) \"AB\"\nWord: 0x0007\n");
}

// The missing length byte itself reads as 0xFF, which announces 255 characters, and each of those
// is missing too.
TEST_F(Readers, StringPastTheEndIs255BytesOf0xFF) {
    use("");
    const zem::String text = zem::read_string();
    EXPECT_EQ(text, std::string(255, '\xFF'));
    EXPECT_TEXT(trace(), "String: (255) \"" + std::string(255, '\xFF') + "\"\n");
}

// A String holds its text: one read later does not change the one before,
// and no view of a String that is gone can be taken.
TEST_F(Readers, StringsKeepTheirTextsWhileLaterOnesAreRead) {
    use(R"(string "First" string "Second")");
    const zem::String first = zem::read_string();
    const zem::String second = zem::read_string();
    EXPECT_EQ(first, "First");
    EXPECT_EQ(second, "Second");
    // A view of a temporary String would outlive the text it points to, so only an lvalue may
    // convert.
    static_assert(!std::is_convertible_v<zem::String&&, std::string_view>);
    static_assert(std::is_convertible_v<const zem::String&, std::string_view>);
}

TEST_F(Readers, StringCutOffByTheEnd) {
    use("bytes 03 41");  // three characters announced, one present
    EXPECT_EQ(zem::read_string(), "A\xFF\xFF");
}

TEST_F(Readers, DoublesAndVectorsTraceOneLineEach) {
    use("double 1.5 -0.25 dvector 1 2 3 uv 0.5 -4 double 1e20");
    EXPECT_EQ(zem::read_double(), 1.5);
    // This value is consumed but leaves no trace line, so five reads give four lines below.
    EXPECT_EQ(zem::read_raw_double(), -0.25);  // untraced
    const zem::DVector v = zem::read_dvector();
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 3);
    const zem::DVector_UV uv = zem::read_dvector_uv();
    EXPECT_EQ(uv.u, 0.5);
    EXPECT_EQ(uv.v, -4);
    zem::read_double();
    EXPECT_TEXT(trace(),
                "Double: 1.500000\n"
                "DVector: <1.000000,2.000000,3.000000>\n"
                "DVector_UV: <0.500000,-4.000000>\n"
                "Double: 100000000000000000000.000000\n");
}

TEST_F(Readers, DoubleCutOffByTheEndTakes0xFFForMissingBytes) {
    // Seven bytes present; the missing eighth, 0xFF, sets the sign and the
    // exponent: a negative NaN.
    use("bytes 00 00 00 00 00 00 F8");
    // The eight bytes form 0xFFF8000000000000. The 8 in F8 keeps the fraction non-zero, which
    // makes this a NaN and not an infinity.
    const double value = zem::read_double();
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(std::signbit(value));
    EXPECT_TEXT(trace(), "Double: -nan\n");
}

TEST_F(Readers, NonFiniteDoublesTraceAsPrintfWritesThem) {
    use("double nan -nan inf -inf");
    for (int i = 0; i < 4; ++i) zem::read_double();
    EXPECT_TEXT(trace(), "Double: nan\nDouble: -nan\nDouble: inf\nDouble: -inf\n");
}

TEST_F(Readers, MatrixFillsTheFixedColumnAndTracesFourIndentedLines) {
    use("matrix 1 0 0  0 1 0  0 0 1  1 2 3", 2);
    const zem::Matrix m = zem::read_matrix();
    EXPECT_EQ(m.cell[3][0], 1);
    EXPECT_EQ(m.cell[3][2], 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(m.cell[row][3], 0);
    EXPECT_EQ(m.cell[3][3], 1);
    // Only twelve doubles are stored, 12 * 8 = 96 bytes; the fourth column is filled in without
    // reading input.
    EXPECT_EQ(zem::input_position(), 96u);
    EXPECT_TEXT(trace(),
                "\t\tMatrix: 1.000000|0.000000|0.000000|0.000000\n"
                "\t\t        0.000000|1.000000|0.000000|0.000000\n"
                "\t\t        0.000000|0.000000|1.000000|0.000000\n"
                "\t\t        1.000000|2.000000|3.000000|1.000000\n");
}

// The second argument of use() sets the trace level, and each level adds one tab.
TEST_F(Readers, ValueLinesAreIndentedByTheTraceLevel) {
    use("word 1 byte 2", 3);
    zem::read_word();
    zem::read_byte();
    EXPECT_TEXT(trace(), "\t\t\tWord: 0x0001\n\t\t\tByte: 0x02\n");
}

}  // namespace
