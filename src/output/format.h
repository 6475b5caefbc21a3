// Number formats. Every number the program writes, in the scene text, the
// trace log or a message, goes through one of these helpers, each of which
// matches one printf conversion byte for byte.
#pragma once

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

// "%.<decimals>e" of a finite value: one digit, the point, the decimals and
// a signed exponent of at least two digits. Writes at most
// max_exponent_chars(decimals) characters at out and returns the text's end.
inline constexpr std::size_t max_exponent_chars(int decimals) { return 1 + 1 + 1 + static_cast<std::size_t>(decimals) + 5; }
char* format_exponent(char* out, double value, int decimals);

// "%d" of a signed number.
char* format_int(char* out, long value);

// "%0<min_digits>X": upper-case hexadecimal, zero-padded to min_digits.
char* format_hex(char* out, std::uint32_t value, int min_digits);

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
