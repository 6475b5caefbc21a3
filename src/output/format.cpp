#include "output/format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zem {

char* format_fixed(char* out, double value, int decimals) {
    if (!std::isfinite(value)) {
        // printf writes the sign of a NaN too; to_chars agrees, but the
        // spelling is fixed here once so that no library can differ.
        if (std::signbit(value)) *out++ = '-';
        const char* word = std::isnan(value) ? "nan" : "inf";
        std::memcpy(out, word, 3);
        return out + 3;
    }
    // std::to_chars with a precision gives printf's digits: the exact
    // binary value rounded once, ties to even.
    return std::to_chars(out, out + max_fixed_chars(decimals), value, std::chars_format::fixed, decimals).ptr;
}

char* format_int(char* out, long value) {
    return std::to_chars(out, out + 24, value).ptr;
}

char* format_hex(char* out, std::uint32_t value, int min_digits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    int count = 1;
    while (count < 8 && (value >> (4 * count)) != 0) ++count;
    if (count < min_digits) count = min_digits;
    for (int i = count - 1; i >= 0; --i) {
        *out++ = i < 8 ? digits[(value >> (4 * i)) & 0xF] : '0';
    }
    return out;
}

}  // namespace zem
