#include "output/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace zem {

namespace {

// "00" to "99", two characters each.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// "00" to "FF", two upper-case hexadecimal digits each.
constexpr std::array<char, 512> hex_digit_pairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 0xF];
    }
    return pairs;
}();

// "000" to "999", three characters each and a fourth to spare, so that
// three digits go out in one four-byte write.
constexpr std::array<char, 4000> digit_triples = [] {
    std::array<char, 4000> triples{};
    for (int i = 0; i < 1000; ++i) {
        triples[4 * i] = static_cast<char>('0' + i / 100);
        triples[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
        triples[4 * i + 2] = static_cast<char>('0' + i % 10);
    }
    return triples;
}();

void put_pair(char* out, unsigned value) { std::memcpy(out, &digit_pairs[2 * value], 2); }

// Three digits of a number below 1000, and one character to spare after
// them, which the next write overwrites.
void put_triple(char* out, unsigned value) { std::memcpy(out, &digit_triples[4 * value], 4); }

// Decimal digits of a number up to 2^32, without leading zeros. Scenes hold
// mostly numbers below 10000, which take a road without loops, where the
// count of digits costs no branch: the digits are put together in one word,
// its leading zeros shifted out, and the word stored whole; what it writes
// past the digits the caller overwrites.
char* put_whole(char* out, std::uint64_t value) {
    if (std::endian::native == std::endian::little && value < 1000) {
        const unsigned small = static_cast<unsigned>(value);
        const int digits = 1 + (small >= 10) + (small >= 100);
        std::uint32_t three;
        std::memcpy(&three, &digit_triples[4 * small], 4);
        three >>= 8 * (3 - digits);
        std::memcpy(out, &three, 4);
        return out + digits;
    }
    if (std::endian::native == std::endian::little && value < 10000) {
        const unsigned small = static_cast<unsigned>(value);
        const int digits = 1 + (small >= 10) + (small >= 100) + (small >= 1000);
        std::uint16_t high, low;
        std::memcpy(&high, &digit_pairs[2 * (small / 100)], 2);
        std::memcpy(&low, &digit_pairs[2 * (small % 100)], 2);
        const std::uint32_t four = (std::uint32_t{high} | std::uint32_t{low} << 16) >> (8 * (4 - digits));
        std::memcpy(out, &four, 4);
        return out + digits;
    }
    char text[20];
    char* at = text + sizeof text;
    while (value >= 100) {
        at -= 2;
        put_pair(at, static_cast<unsigned>(value % 100));
        value /= 100;
    }
    if (value >= 10) {
        at -= 2;
        put_pair(at, static_cast<unsigned>(value));
    } else {
        *--at = static_cast<char>('0' + value);
    }
    const std::size_t size = static_cast<std::size_t>(text + sizeof text - at);
    std::memcpy(out, at, size);
    return out + size;
}

constexpr std::uint64_t ten_to(int n) { return n == 0 ? 1 : 10 * ten_to(n - 1); }

// Exactly `count` digits of `value`, leading zeros included, three at a
// time from the first; one character to spare after them.
template <int count>
char* put_padded(char* out, std::uint32_t value) {
    static_assert(count % 3 == 0);
    for (int i = 0; i < count; i += 3) {
        put_triple(out + i, static_cast<unsigned>(value / ten_to(count - 3 - i) % 1000));
    }
    return out + count;
}

constexpr std::uint64_t five_to(int n) { return n == 0 ? 1 : 5 * five_to(n - 1); }

// The fast form of "%.<decimals>f" for a finite value below 2^32 in
// magnitude. A double is m * 2^e with a whole m below 2^53, so the value
// times 10^d is m * 5^d * 2^(e+d): a whole number of at most 53 + 3d bits,
// shifted right. That is exact in 128 bits, and so is the rounding, to
// nearest and ties to even, the way printf rounds the exact binary value:
// up when the bits shifted out are more than half, or exactly half and the
// kept bits odd. (For tiny values the same comes from adding half less one,
// plus the lowest kept bit, before the shift: that carries into the kept
// bits in just those cases.) Below 2^32 the rounded result fits 64 bits for
// d up to 9; its whole part may round up to 2^32 itself.
//
// The magnitude of a value below 2^32 times 10^decimals, rounded to a
// whole number as printf rounds: the exact binary value, ties to even.
template <int decimals>
std::uint64_t scaled_fixed(std::uint64_t bits) {
    static_assert(decimals == 3 || decimals == 6 || decimals == 9);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;  // subnormal
    if (biased_exponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = biased_exponent - 1075;
    }
    // Below 2^32 the exponent is at most -21, so the shift is always right.
    const int shift = -(exponent + decimals);
    using u128 = unsigned __int128;
    const u128 product = u128{mantissa} * five_to(decimals);
    std::uint64_t scaled = 0;
    if (shift < 64) {
        // Magnitudes from about 2^-10 up, nearly every number of a scene:
        // the kept bits and the rest each fit 64 bits.
        const auto high = static_cast<std::uint64_t>(product >> 64), low = static_cast<std::uint64_t>(product);
        scaled = high << (64 - shift) | low >> shift;
        const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
        scaled += rest > half || (rest == half && (scaled & 1) != 0);
    } else if (shift < 128) {  // from 128 on the value is far below half a unit of the last decimal
        const u128 lowest_kept_bit = (product >> shift) & 1;
        scaled = static_cast<std::uint64_t>((product + (u128{1} << (shift - 1)) - 1 + lowest_kept_bit) >> shift);
    }
    return scaled;
}

template <int decimals>
char* format_fixed_small(char* out, std::uint64_t bits) {
    *out = '-';
    out += bits >> 63;
    const std::uint64_t scaled = scaled_fixed<decimals>(bits);
    constexpr std::uint64_t unit = ten_to(decimals);
    out = put_whole(out, scaled / unit);
    *out++ = '.';
    return put_padded<decimals>(out, static_cast<std::uint32_t>(scaled % unit));
}

}  // namespace

char* format_fixed(char* out, double value, int decimals) {
    if (!std::isfinite(value)) {
        // printf writes the sign of a NaN too; to_chars agrees, but the
        // spelling is fixed here once so that no library can differ.
        if (std::signbit(value)) *out++ = '-';
        const char* word = std::isnan(value) ? "nan" : "inf";
        std::memcpy(out, word, 3);
        return out + 3;
    }
    // The two precisions the program writes take the fast road for the
    // magnitudes that scenes hold; zero, a quarter of the numbers in
    // scenes full of matrices, in one store.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if ((bits << 1) == 0 && (decimals == 6 || decimals == 3)) {
        *out = '-';
        out += bits >> 63;
        static constexpr char zero[] = {'0', '.', '0', '0', '0', '0', '0', '0'};  // not a C string: no zero byte
        std::memcpy(out, zero, sizeof zero);
        return out + 2 + decimals;
    }
    if (below_two_to_32(bits)) {
        if (decimals == 6) return format_fixed_small<6>(out, bits);
        if (decimals == 3) return format_fixed_small<3>(out, bits);
    }
    // std::to_chars with a precision gives printf's digits: the exact
    // binary value rounded once, ties to even.
    return std::to_chars(out, out + max_fixed_chars(decimals), value, std::chars_format::fixed, decimals).ptr;
}

double fixed_value(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (below_two_to_32(bits) && (decimals == 6 || decimals == 3)) {
        const double scaled = static_cast<double>(decimals == 6 ? scaled_fixed<6>(bits) : scaled_fixed<3>(bits));
        // Exact, and divided by an exact power of ten: the nearest double
        // to the decimal number, as a reader of the text gets.
        return std::copysign(scaled / static_cast<double>(decimals == 6 ? ten_to(6) : ten_to(3)), value);
    }
    char text[max_fixed_chars(9) + 320];
    char* const end = format_fixed(text, value, decimals);
    double written = value;
    std::from_chars(text, end, written);
    return written;
}

namespace {

// A value's text as remember_fixed6 keeps it; `size` 0 is an empty place.
struct RememberedText {
    std::uint64_t bits;
    std::uint8_t size;
    char text[remembered_text_room];
};
static_assert(sizeof(RememberedText) == 32);

// 256 places, one for each value by a hash of its bits: the numbers of the
// last chunks read, a smooth triangle's eighteen among them, mostly each
// in a place of its own.
constexpr int remembered_bits = 8;
thread_local RememberedText remembered[std::size_t{1} << remembered_bits];
// Whether this thread ever kept a text: a run without a trace asks nothing
// of the table.
thread_local bool remembering = false;

RememberedText& place_of(std::uint64_t bits) {
    return remembered[(bits * 0x9E3779B97F4A7C15u) >> (64 - remembered_bits)];
}

}  // namespace

char* remember_fixed6(char* out, double value) {
    char* end = format_fixed(out, value, 6);
    const auto size = static_cast<std::size_t>(end - out);
    if (size <= remembered_text_room) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        RememberedText& place = place_of(bits);
        place.bits = bits;
        place.size = static_cast<std::uint8_t>(size);
        std::memcpy(place.text, out, remembered_text_room);
        remembering = true;
    }
    return end;
}

char* recall_fixed6(char* out, double value) {
    if (remembering) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        const RememberedText& place = place_of(bits);
        if (place.bits == bits && place.size != 0) {
            std::memcpy(out, place.text, remembered_text_room);
            return out + place.size;
        }
    }
    return format_fixed(out, value, 6);
}

char* format_exponent(char* out, double value, int decimals) {
    // std::to_chars in scientific notation writes printf's mantissa and
    // exponent: "1.500000e+250".
    return std::to_chars(out, out + max_exponent_chars(decimals), value, std::chars_format::scientific, decimals).ptr;
}

std::size_t written_fixed_length(double value, int decimals) {
    constexpr int decimals_on_the_stack = 16;
    if (decimals <= decimals_on_the_stack) {
        char text[max_fixed_chars(decimals_on_the_stack)];
        return static_cast<std::size_t>(format_fixed(text, value, decimals) - text);
    }
    std::string text(max_fixed_chars(decimals), '\0');
    return static_cast<std::size_t>(format_fixed(text.data(), value, decimals) - text.data());
}

std::size_t int_length(long value) {
    char text[24];  // the room format_int asks for
    return static_cast<std::size_t>(format_int(text, value) - text);
}

char* format_int(char* out, long value) { return std::to_chars(out, out + 24, value).ptr; }

char* format_hex(char* out, std::uint32_t value, int min_digits) {
    const int count = static_cast<int>(hex_length(value, min_digits));
    // From the last digit back, two at a time; the value runs out into zeros
    // for the padding.
    char* at = out + count;
    for (; at - out >= 2; value >>= 8) {
        at -= 2;
        std::memcpy(at, &hex_digit_pairs[2 * (value & 0xFF)], 2);
    }
    if (at > out) *--at = hex_digit_pairs[2 * (value & 0xF) + 1];
    return out + count;
}

}  // namespace zem
