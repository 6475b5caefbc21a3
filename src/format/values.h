// The value types of the format. All values are little-endian and
// unaligned:
//
//   Byte        1 byte
//   Word        2 bytes, 16 bits whose meaning is the reading decoder's
//   DWord       4 bytes, unsigned
//   String      a length byte L, L characters, and a pad byte when L is even
//   Double      8 bytes, IEEE 754 binary64
//   DVector     three Doubles x, y, z
//   DVector_UV  two Doubles u, v
//   Matrix      twelve Doubles, three per row, four rows; the fourth column
//               (0, 0, 0, 1) is not stored
//
// Their readers are in walk/readers.h.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zem {

using Word = std::uint16_t;

struct DVector {
    double x = 0, y = 0, z = 0;
};

struct DVector_UV {
    double u = 0, v = 0;
};

// Row-major; rows 0 to 2 hold the linear part, row 3 the translation.
struct Matrix {
    double cell[4][4] = {};
};

// The text of a String, up to its first zero byte, held by value: it stays
// whole for as long as the String does. It is seen as a std::string_view
// only through a String that has a name, so that no view of a String that
// is gone can be kept (a temporary handed to a function taking a
// `const String&` is fine).
class String {
public:
    static constexpr std::size_t capacity = 255;

    String() = default;
    String(const char* text, std::size_t size) : size_(static_cast<std::uint8_t>(size < capacity ? size : capacity)) {
        std::memcpy(text_, text, size_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const& { return {text_, size_}; }
    std::string_view view() const&& = delete;
    operator std::string_view() const& { return view(); }
    operator std::string_view() const&& = delete;

    friend bool operator==(const String& a, std::string_view b) { return a.view() == b; }

private:
    std::uint8_t size_ = 0;
    char text_[capacity];
};

inline constexpr std::size_t double_size = 8;

// Offsets and lengths are 32 bits: no chunk ends at or past this offset,
// and no input this long or longer is a ZEM file.
inline constexpr std::uint64_t offset_limit = std::uint64_t{1} << 32;
inline constexpr std::size_t matrix_stored_doubles = 12;

}  // namespace zem
