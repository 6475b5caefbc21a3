// Number formats. Every number the program writes, in the scene text, the
// trace log or a message, goes through one of these helpers, each of which
// matches one printf conversion byte for byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zem {

// The longest fixed-point text of a double: a sign, 309 digits before the
// point, the point and the decimals; "-nan" and "-inf" are shorter.
inline constexpr std::size_t max_fixed_chars(int decimals) { return 1 + 309 + 1 + static_cast<std::size_t>(decimals); }

// "%.<decimals>f": fixed notation, never an exponent, rounded as printf
// rounds; "-0.000000" for a negative value that rounds to zero; "nan",
// "-nan", "inf" and "-inf" for values that are not finite. Writes at most
// max_fixed_chars(decimals) characters at out, among them perhaps a few
// past the text's end, and returns the text's end.
char* format_fixed(char* out, double value, int decimals);

// The value that the text of format_fixed stands for: `value` rounded to
// `decimals` decimals as printf rounds it, as a reader of the text gets it
// back (NaN and infinities as they are). So that a decision about what a
// text will show is made on numbers.
double fixed_value(double value, int decimals);

// Numbers written twice. The trace shows every Double as it is read, with
// six decimals, and the scene text then writes most of the same values
// with six decimals too: each thread keeps the text it made last for a few
// hundred values, by their bits, and the scene text copies it from there
// instead of making it again.
//
// The text that remember_fixed6 keeps: at most this long, the text of any
// value below 10^15 in magnitude.
inline constexpr std::size_t remembered_text_room = 23;
// "%.6f" of `value` at `out`, as format_fixed writes it, and kept if it is
// short enough; returns the text's end.
char* remember_fixed6(char* out, double value);
// "%.6f" of `value` at `out`: the text this thread kept, if it is still
// kept, or made anew. Writes up to remembered_text_room characters, or as
// many as format_fixed, and returns the text's end.
char* recall_fixed6(char* out, double value);

// "%.<decimals>e" of a finite value: one digit, the point, the decimals and
// a signed exponent of at least two digits. Writes at most
// max_exponent_chars(decimals) characters at out and returns the text's end.
inline constexpr std::size_t max_exponent_chars(int decimals) {
    return 1 + 1 + 1 + static_cast<std::size_t>(decimals) + 5;
}
char* format_exponent(char* out, double value, int decimals);

// "%d" of a signed number.
char* format_int(char* out, long value);

// "%0<min_digits>X": upper-case hexadecimal, zero-padded to min_digits.
char* format_hex(char* out, std::uint32_t value, int min_digits);

// The length of the text that format_int writes, worked out without
// writing it: so that text made later, or elsewhere, can be counted
// against the output budget when it is asked for.
std::size_t int_length(long value);

// fixed_length by writing the text aside: for the cases that the quick
// count leaves out.
std::size_t written_fixed_length(double value, int decimals);

// Whether a double's bits are those of a finite value below 2^32 in
// magnitude: the values whose fixed-point text takes the quick road, at
// most 18 characters with six decimals.
inline bool below_two_to_32(std::uint64_t bits) { return ((bits >> 52) & 0x7FF) < 1023 + 32; }

// Inline, since the trace counts every number it shows. A value below 2^32
// in magnitude has as many digits before the point as its whole part,
// unless rounding carries into a whole part of all nines.
inline std::size_t fixed_length(double value, int decimals) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (!below_two_to_32(bits)) return written_fixed_length(value, decimals);
    static constexpr std::uint32_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                      100000, 1000000, 10000000, 100000000, 1000000000};
    const auto whole = static_cast<std::uint32_t>(value < 0 ? -value : value);
    // From the count of binary digits, then one more where the whole part
    // reaches the next power of ten; zero counts as one digit.
    int digits = (static_cast<int>(std::bit_width(whole | 1)) * 1233) >> 12;
    digits += (whole | 1) >= powers_of_ten[digits];
    if (digits < 10 && whole == powers_of_ten[digits] - 1) return written_fixed_length(value, decimals);
    return (bits >> 63) + static_cast<std::size_t>(digits) + 1 + static_cast<std::size_t>(decimals);
}

inline std::size_t hex_length(std::uint32_t value, int min_digits) {
    const int digits = value == 0 ? 1 : (static_cast<int>(std::bit_width(value)) + 3) / 4;
    return static_cast<std::size_t>(digits > min_digits ? digits : min_digits);
}

// Text put together at `at`, in room that the caller has made sure of: the
// same helpers as LineBuffer below, for text composed straight into a
// sink's buffer (see write_in_place).
struct TextCursor {
    char* at;

    void add(std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    void add_char(char c) { *at++ = c; }
    void add_fixed(double value, int decimals) { at = format_fixed(at, value, decimals); }
    void add_recalled_fixed6(double value) { at = recall_fixed6(at, value); }
    void add_int(long value) { at = format_int(at, value); }
    void add_hex(std::uint32_t value, int min_digits) { at = format_hex(at, value, min_digits); }
};

// The longest text of format_int and of format_hex with up to 8 digits.
inline constexpr std::size_t max_int_chars = 20;
inline constexpr std::size_t max_hex_chars = 8;

// A line of text put together in a buffer of its own, numbers included,
// so that it can leave in one write. Room for the longest line the program
// writes this way: a comment, an identifier or a quoted text of up to 255
// bytes, each of which may grow to two.
struct LineBuffer : TextCursor {
    static constexpr std::size_t capacity = 2048;
    char text[capacity];
    LineBuffer() : TextCursor{text} {}
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    std::string_view view() const { return {text, static_cast<std::size_t>(at - text)}; }
};

}  // namespace zem
