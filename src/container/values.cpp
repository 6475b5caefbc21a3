#include "container/values.h"

#include <bit>
#include <cstring>

#include "container/input.h"
#include "container/trace.h"

namespace zem {

namespace {

// Room for the longest String, 255 characters, and the zero that ends it.
char string_buffer[1024];

}  // namespace

std::uint8_t read_byte() {
    const std::uint8_t value = next_input_byte();
    trace_byte(value);
    return value;
}

Word read_word() {
    const std::uint8_t low = next_input_byte();
    const std::uint8_t high = next_input_byte();
    const Word value = static_cast<Word>(low | high << 8);
    trace_word(value);
    return value;
}

std::uint32_t read_dword() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{next_input_byte()} << (8 * i);
    trace_dword(value);
    return value;
}

std::string_view read_string() {
    const std::uint8_t length = next_input_byte();
    for (int i = 0; i < length; ++i) string_buffer[i] = static_cast<char>(next_input_byte());
    if (length % 2 == 0) next_input_byte();  // the pad byte
    string_buffer[length] = '\0';
    const std::string_view text(string_buffer, std::strlen(string_buffer));
    trace_string(length, text);
    return text;
}

// Byte by byte like the other values, which costs no call while the bytes
// are in the input's window; past the end each missing byte reads as 0xFF,
// as a block read would give it.
double read_raw_double() {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < double_size; ++i) bits |= std::uint64_t{next_input_byte()} << (8 * i);
    return std::bit_cast<double>(bits);
}

double read_double() {
    const double value = read_raw_double();
    trace_double(value);
    return value;
}

DVector read_dvector() {
    DVector value;
    value.x = read_raw_double();
    value.y = read_raw_double();
    value.z = read_raw_double();
    trace_dvector(value);
    return value;
}

DVector_UV read_dvector_uv() {
    DVector_UV value;
    value.u = read_raw_double();
    value.v = read_raw_double();
    trace_dvector_uv(value);
    return value;
}

Matrix read_matrix() {
    Matrix value;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) value.cell[row][column] = read_raw_double();
        value.cell[row][3] = row == 3 ? 1.0 : 0.0;
    }
    trace_matrix(value);
    return value;
}

}  // namespace zem
