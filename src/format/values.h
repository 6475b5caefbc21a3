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

inline constexpr std::size_t double_size = 8;
inline constexpr std::size_t matrix_stored_doubles = 12;

}  // namespace zem
