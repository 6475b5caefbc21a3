#include "container/trace.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "container/chunk.h"
#include "container/input.h"
#include "container/tokens.h"
#include "output/format.h"

namespace zem {

std::uint16_t trace_level = 0;

namespace {

constexpr int trace_decimals = 6;  // "%lf"
constexpr std::size_t dump_row_bytes = 16;
constexpr std::size_t dump_cell_width = 3;  // "%02X "

// "%02X " of every byte value.
constexpr std::array<std::array<char, dump_cell_width>, 256> hex_cells = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, dump_cell_width>, 256> cells{};
    for (std::size_t b = 0; b < 256; ++b) cells[b] = {digits[b >> 4], digits[b & 0xF], ' '};
    return cells;
}();

// The character column shows printable ASCII as itself, every other byte as '.'.
constexpr char dump_char(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

void write_tabs(OutputSink& stream, std::size_t count) {
    static constexpr char tabs[64] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                      '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                      '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                      '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                      '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
    while (count > 0) {
        const std::size_t piece = std::min(count, sizeof tabs);
        write_text(stream, {tabs, piece});
        count -= piece;
    }
}

// An indented trace line.
void trace_line(const LineBuffer& line) {
    trace_indent(trace_sink);
    write_text(trace_sink, line.view());
}

void add_vector_body(LineBuffer& line, const double* values, int count, char separator) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) line.add_char(separator);
        line.add_fixed(values[i], trace_decimals);
    }
}

// "Byte: 0x%02X", "Word: 0x%04X", "DWord: 0x%08lX".
void trace_hex_line(std::string_view label, std::uint32_t value, int digits) {
    if (!trace_sink.is_open) return;
    LineBuffer line;
    line.add(label);
    line.add_hex(value, digits);
    line.add_char('\n');
    trace_line(line);
}

// "DVector: <%lf,%lf,%lf>" and "DVector_UV: <%lf,%lf>".
void trace_vector_line(std::string_view label, const double* values, int count) {
    if (!trace_sink.is_open) return;
    LineBuffer line;
    line.add(label);
    add_vector_body(line, values, count, ',');
    line.add(">\n");
    trace_line(line);
}

// One row of the dump: up to 16 cells, blank cells to fill a short row, then
// the characters, which follow the last cell's blank directly.
void trace_dump_row(OutputSink& stream, const std::uint8_t* bytes, std::size_t count) {
    LineBuffer line;
    for (std::size_t i = 0; i < count; ++i) line.add({hex_cells[bytes[i]].data(), dump_cell_width});
    for (std::size_t i = count; i < dump_row_bytes; ++i) line.add("   ");
    for (std::size_t i = 0; i < count; ++i) line.add_char(dump_char(bytes[i]));
    line.add_char('\n');
    trace_indent(stream);
    write_text(stream, line.view());
}

}  // namespace

bool open_trace() {
    std::FILE* file = std::fopen(trace_log_name, "w");
    if (file == nullptr) return false;
    open_sink(trace_sink, file, true);
    return true;
}

void open_trace(std::string* capture) { open_sink(trace_sink, capture, true); }

void close_trace() { close_sink(trace_sink); }

void trace_indent(OutputSink& stream) { write_tabs(stream, trace_level); }

void trace_chunk(const ChunkHeader& chunk, const ChunkHeader* parent) {
    if (!trace_sink.is_open) return;
    if (parent != nullptr && !lies_inside(chunk, *parent)) return;

    write_text(trace_sink, "\n");
    LineBuffer line;
    line.add("identifier  : ");
    line.add_hex(chunk.identifier, 4);
    line.add(" (");
    line.add(chunk_kind_name(chunk.identifier));
    line.add(")\n");
    trace_line(line);
    const struct {
        std::string_view label;
        std::uint32_t value;
    } fields[] = {{"start       : ", chunk.start}, {"end         : ", chunk.end}, {"len         : ", chunk.len}};
    for (const auto& field : fields) {
        line.size = 0;
        line.add(field.label);
        line.add_hex(field.value, 4);
        line.add_char('\n');
        trace_line(line);
    }
    trace_indent(trace_sink);
    write_text(trace_sink, "raw data:\n");
    trace_raw_bytes(chunk, trace_sink);
    trace_indent(trace_sink);
    write_text(trace_sink, "decoded data:\n");
}

void trace_raw_bytes(const ChunkHeader& chunk, OutputSink& stream) {
    if (chunk.len < chunk_header_size) return;
    // Only the bytes that the file holds, and without the 32-bit wrap of the
    // chunk's end.
    std::uint64_t offset = std::uint64_t{chunk.start} + chunk_header_size;
    const std::uint64_t end = std::min(std::uint64_t{chunk.start} + chunk.len, file_length());
    std::uint8_t carried[dump_row_bytes];  // a row split between two pieces of the input
    std::size_t carried_count = 0;
    while (offset < end) {
        const std::span<const std::uint8_t> piece = input_bytes_at(offset, end - offset);
        if (piece.empty()) break;
        std::size_t i = 0;
        while (carried_count > 0 && i < piece.size() && carried_count < dump_row_bytes) carried[carried_count++] = piece[i++];
        if (carried_count == dump_row_bytes) {
            trace_dump_row(stream, carried, dump_row_bytes);
            carried_count = 0;
        }
        for (; i + dump_row_bytes <= piece.size(); i += dump_row_bytes) trace_dump_row(stream, &piece[i], dump_row_bytes);
        for (; i < piece.size(); ++i) carried[carried_count++] = piece[i];
        offset += piece.size();
    }
    if (carried_count > 0) trace_dump_row(stream, carried, carried_count);
}

void trace_byte(std::uint8_t value) { trace_hex_line("Byte: 0x", value, 2); }
void trace_word(Word value) { trace_hex_line("Word: 0x", value, 4); }
void trace_dword(std::uint32_t value) { trace_hex_line("DWord: 0x", value, 8); }

void trace_string(std::uint8_t length, std::string_view text) {
    if (!trace_sink.is_open) return;
    LineBuffer line;
    line.add("String: (");
    line.add_int(length);
    line.add(") \"");
    line.add(text);
    line.add("\"\n");
    trace_line(line);
}

void trace_double(double value) {
    if (!trace_sink.is_open) return;
    LineBuffer line;
    line.add("Double: ");
    line.add_fixed(value, trace_decimals);
    line.add_char('\n');
    trace_line(line);
}

void trace_dvector(const DVector& value) {
    const double values[] = {value.x, value.y, value.z};
    trace_vector_line("DVector: <", values, 3);
}

void trace_dvector_uv(const DVector_UV& value) {
    const double values[] = {value.u, value.v};
    trace_vector_line("DVector_UV: <", values, 2);
}

void trace_matrix(const Matrix& value) {
    if (!trace_sink.is_open) return;
    for (int row = 0; row < 4; ++row) {
        LineBuffer line;
        line.add(row == 0 ? "Matrix: " : "        ");  // the label's width, so that the columns line up
        add_vector_body(line, value.cell[row], 4, '|');
        line.add_char('\n');
        trace_line(line);
    }
}

}  // namespace zem
