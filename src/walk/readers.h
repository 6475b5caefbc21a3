// The readers of the format's value types (format/values.h). Every reader
// reads at the current input position, moves past the value and writes the
// value's line to the trace log (read_raw_double excepted). No reader knows
// where its chunk ends: the walk restores the position.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/values.h"

namespace zem {

std::uint8_t read_byte();
Word read_word();
std::uint32_t read_dword();
// The text of a String, up to its first zero byte.
String read_string();
double read_raw_double();
double read_double();
DVector read_dvector();
DVector_UV read_dvector_uv();
Matrix read_matrix();

}  // namespace zem
