#include "walk/readers.h"

#include <bit>
#include <cstring>

#include "walk/input.h"
#include "walk/trace.h"

namespace zem {

namespace {

// A Double from its eight bytes, least significant first.
double double_from_bytes(const std::uint8_t* bytes) {
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, bytes, double_size);
    } else {
        for (std::size_t i = 0; i < double_size; ++i) bits |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return std::bit_cast<double>(bits);
}

// `count` Doubles from the current position on: straight from the input's
// bytes when it holds them in one piece, which it does everywhere but at
// the end of the file; there, one block read per Double, each missing byte
// reading as 0xFF.
void read_raw_doubles(double* values, std::size_t count) {
    const std::size_t size = count * double_size;
    const std::span<const std::uint8_t> piece = value_bytes_here(size);
    if (piece.size() >= size) {
        for (std::size_t i = 0; i < count; ++i) values[i] = double_from_bytes(piece.data() + i * double_size);
        seek_input(input_position() + size);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t bytes[double_size];
        read_input_bytes(bytes);
        values[i] = double_from_bytes(bytes);
    }
}

// Whether a value just read is traced as cut: under salvage, read from
// bytes past the end of the file, which are made up. The first such value
// of a chunk says where the file ends; those after it are not traced.
bool traced_as_cut() {
    WalkState& walk = walk_state();
    if (!walk.read_past_end || walk.salvage == nullptr) [[likely]]
        return false;
    if (!walk.file_end_traced) {
        trace_file_end();
        walk.file_end_traced = true;
    }
    return true;
}

}  // namespace

std::uint8_t read_byte() {
    const std::uint8_t value = next_input_byte();
    if (!traced_as_cut()) trace_byte(value);
    return value;
}

Word read_word() {
    const std::uint8_t low = next_input_byte();
    const std::uint8_t high = next_input_byte();
    const Word value = static_cast<Word>(low | high << 8);
    if (!traced_as_cut()) trace_word(value);
    return value;
}

std::uint32_t read_dword() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{next_input_byte()} << (8 * i);
    if (!traced_as_cut()) trace_dword(value);
    return value;
}

String read_string() {
    const std::uint8_t length = next_input_byte();
    char stored[String::capacity];
    read_input_bytes({reinterpret_cast<std::uint8_t*>(stored), length});
    if (length % 2 == 0) next_input_byte();  // the pad byte
    // The text ends at its first zero byte, if it holds one.
    const void* zero = std::memchr(stored, '\0', length);
    const String text(stored,
                      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - stored) : length);
    if (!traced_as_cut()) trace_string(length, text);
    return text;
}

double read_raw_double() {
    double value;
    read_raw_doubles(&value, 1);
    return value;
}

double read_double() {
    const double value = read_raw_double();
    if (!traced_as_cut()) trace_double(value);
    return value;
}

DVector read_dvector() {
    double values[3];
    read_raw_doubles(values, 3);
    const DVector value{values[0], values[1], values[2]};
    if (!traced_as_cut()) trace_dvector(value);
    return value;
}

DVector_UV read_dvector_uv() {
    double values[2];
    read_raw_doubles(values, 2);
    const DVector_UV value{values[0], values[1]};
    if (!traced_as_cut()) trace_dvector_uv(value);
    return value;
}

Matrix read_matrix() {
    double stored[matrix_stored_doubles];
    read_raw_doubles(stored, matrix_stored_doubles);
    Matrix value;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) value.cell[row][column] = stored[3 * row + column];
        value.cell[row][3] = row == 3 ? 1.0 : 0.0;
    }
    if (!traced_as_cut()) trace_matrix(value);
    return value;
}

}  // namespace zem
