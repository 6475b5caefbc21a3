#include "container/trace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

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
constexpr std::size_t dump_cells_width = dump_row_bytes * dump_cell_width;

// "%02X " of every byte value, and a fourth byte to spare, so that a cell is
// stored in one four-byte write; the next cell, or the character column,
// overwrites the spare byte.
constexpr std::array<std::array<char, 4>, 256> hex_cells = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 4>, 256> cells{};
    for (std::size_t b = 0; b < 256; ++b) cells[b] = {digits[b >> 4], digits[b & 0xF], ' ', ' '};
    return cells;
}();

// The same three characters packed into the low bytes of a number, the
// first character lowest, for the little-endian writes of a whole row.
constexpr std::array<std::uint32_t, 256> packed_cells = [] {
    std::array<std::uint32_t, 256> packed{};
    for (std::size_t b = 0; b < 256; ++b) {
        for (std::size_t k = 0; k < dump_cell_width; ++k) {
            packed[b] |= std::uint32_t{static_cast<unsigned char>(hex_cells[b][k])} << (8 * k);
        }
    }
    return packed;
}();

// Indentation is stored sixteen tabs at a time: up to 15 tabs past `count`,
// which the room must allow for and the text that follows overwrites.
constexpr std::size_t tab_block = 16;

char* put_tabs(char* out, std::size_t count) {
    static constexpr char tabs[tab_block] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                             '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
    for (std::size_t done = 0; done < count; done += tab_block) std::memcpy(out + done, tabs, tab_block);
    return out + count;
}

// A trace line put together in the sink's buffer, in one piece: the
// indentation, then what `compose` adds to the cursor, at most `longest`
// characters.
template <class Compose>
void write_trace_line(OutputSink& stream, std::size_t longest, Compose&& compose) {
    write_in_place(stream, trace_level + tab_block + longest, [&](char* room) {
        TextCursor line{put_tabs(room, trace_level)};
        compose(line);
        return line.at;
    });
}

// A line of fixed text with the trace indentation before it.
void write_indented(OutputSink& stream, std::string_view text) {
    write_trace_line(stream, text.size(), [&](TextCursor& line) { line.add(text); });
}

constexpr std::size_t longest_number = max_fixed_chars(trace_decimals);

void add_vector_body(TextCursor& line, const double* values, int count, char separator) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) line.add_char(separator);
        line.add_fixed(values[i], trace_decimals);
    }
}

// "Byte: 0x%02X", "Word: 0x%04X", "DWord: 0x%08lX".
void trace_hex_line(std::string_view label, std::uint32_t value, int digits) {
    write_trace_line(trace_sink, label.size() + max_hex_chars + 1, [&](TextCursor& line) {
        line.add(label);
        line.add_hex(value, digits);
        line.add_char('\n');
    });
}

// "DVector: <%lf,%lf,%lf>" and "DVector_UV: <%lf,%lf>".
void trace_vector_line(std::string_view label, const double* values, int count) {
    const std::size_t longest = label.size() + static_cast<std::size_t>(count) * (longest_number + 1) + 2;
    write_trace_line(trace_sink, longest, [&](TextCursor& line) {
        line.add(label);
        add_vector_body(line, values, count, ',');
        line.add(">\n");
    });
}

// The character column of eight bytes at once, each byte of the word on its
// own: a byte from 0x20 to 0x7E stays, any other becomes '.'. The tests on
// the low seven bits cannot carry from one byte into the next.
std::uint64_t dump_chars_of_eight(std::uint64_t bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101, high_bits = 0x8080808080808080;
    const std::uint64_t low_seven = bytes & ~high_bits;
    const std::uint64_t at_least_20 = low_seven + (0x80 - 0x20) * ones;
    const std::uint64_t at_least_7f = low_seven + (0x80 - 0x7F) * ones;
    const std::uint64_t printable = at_least_20 & ~at_least_7f & ~bytes & high_bits;
    const std::uint64_t keep = (printable >> 7) * 0xFF;  // 0xFF in every printable byte, 0 elsewhere
    return (bytes & keep) | ('.' * ones & ~keep);
}

// The most a row takes after its indentation, with what its writes spare.
constexpr std::size_t dump_row_room = dump_cells_width + dump_row_bytes + 8;

// The sixteen cells of a row at `out`, 48 characters, and up to two to spare.
void put_dump_cells(char* out, const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        // Two cells, six characters, in one eight-byte write; the next pair
        // overwrites the two to spare.
        for (std::size_t i = 0; i < dump_row_bytes; i += 2) {
            const std::uint64_t pair = std::uint64_t{packed_cells[bytes[i]]} | std::uint64_t{packed_cells[bytes[i + 1]]} << 24;
            std::memcpy(out + i * dump_cell_width, &pair, 8);
        }
    } else {
        for (std::size_t i = 0; i < dump_row_bytes; ++i) std::memcpy(out + i * dump_cell_width, hex_cells[bytes[i]].data(), 4);
    }
}

// The sixteen characters of a row at `out`.
void put_dump_chars(char* out, const std::uint8_t* bytes) {
    for (std::size_t i = 0; i < dump_row_bytes; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes + i, 8);
        eight = dump_chars_of_eight(eight);
        std::memcpy(out + i, &eight, 8);
    }
}

// A whole row of the dump with its indentation, in one piece: the common case.
void trace_dump_row(OutputSink& stream, const std::uint8_t* bytes) {
    const std::size_t level = trace_level;
    char* room = reserve_room(stream, level + tab_block + dump_row_room);
    if (room == nullptr) return;
    char* cells = put_tabs(room, level);
    put_dump_cells(cells, bytes);
    put_dump_chars(cells + dump_cells_width, bytes);
    cells[dump_cells_width + dump_row_bytes] = '\n';
    commit_room(stream, level + dump_cells_width + dump_row_bytes + 1);
}

// A chunk's last row of `count` bytes from 1 to 15, from a copy of them:
// blank cells fill the row up to the width of a whole one, and the
// characters follow the last cell's blank directly. Reads 16 bytes at
// `bytes` whatever the count.
void trace_short_dump_row(OutputSink& stream, const std::uint8_t* bytes, std::size_t count) {
    write_in_place(stream, trace_level + tab_block + dump_row_room, [&](char* room) {
        char* cells = put_tabs(room, trace_level);
        put_dump_cells(cells, bytes);
        // Blanks sixteen at a time; what they write past the cells the
        // characters overwrite.
        static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        for (std::size_t at = count * dump_cell_width; at < dump_cells_width; at += sizeof blanks) {
            std::memcpy(cells + at, blanks, sizeof blanks);
        }
        put_dump_chars(cells + dump_cells_width, bytes);
        cells[dump_cells_width + count] = '\n';
        return cells + dump_cells_width + count + 1;
    });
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

void trace_indent(OutputSink& stream) { write_indented(stream, {}); }

void trace_chunk(const ChunkHeader& chunk, const ChunkHeader* parent) {
    if (!trace_sink.is_open) return;
    if (parent != nullptr && !lies_inside(chunk, *parent)) return;

    write_text(trace_sink, "\n");
    const std::string_view name = chunk_kind_name(chunk.identifier);
    write_trace_line(trace_sink, 14 + max_hex_chars + 2 + name.size() + 2, [&](TextCursor& line) {
        line.add("identifier  : ");
        line.add_hex(chunk.identifier, 4);
        line.add(" (");
        line.add(name);
        line.add(")\n");
    });
    const struct {
        std::string_view label;
        std::uint32_t value;
    } fields[] = {{"start       : ", chunk.start}, {"end         : ", chunk.end}, {"len         : ", chunk.len}};
    for (const auto& field : fields) {
        write_trace_line(trace_sink, field.label.size() + max_hex_chars + 1, [&](TextCursor& line) {
            line.add(field.label);
            line.add_hex(field.value, 4);
            line.add_char('\n');
        });
    }
    write_indented(trace_sink, "raw data:\n");
    trace_raw_bytes(chunk, trace_sink);
    write_indented(trace_sink, "decoded data:\n");
}

void trace_raw_bytes(const ChunkHeader& chunk, OutputSink& stream) {
    if (chunk.len < chunk_header_size) return;
    // Only the bytes that the file holds, and without the 32-bit wrap of the
    // chunk's end.
    const std::uint64_t offset = std::uint64_t{chunk.start} + chunk_header_size;
    const std::uint64_t end = std::min(std::uint64_t{chunk.start} + chunk.len, file_length());
    if (offset >= end) return;
    const std::span<const std::uint8_t> bytes = input_bytes_at(offset, end - offset);
    std::size_t i = 0;
    for (; i + dump_row_bytes <= bytes.size(); i += dump_row_bytes) trace_dump_row(stream, &bytes[i]);
    if (i < bytes.size()) {
        std::uint8_t last[dump_row_bytes] = {};
        std::memcpy(last, &bytes[i], bytes.size() - i);
        trace_short_dump_row(stream, last, bytes.size() - i);
    }
}

void trace_byte(std::uint8_t value) { trace_hex_line("Byte: 0x", value, 2); }
void trace_word(Word value) { trace_hex_line("Word: 0x", value, 4); }
void trace_dword(std::uint32_t value) { trace_hex_line("DWord: 0x", value, 8); }

void trace_string(std::uint8_t length, std::string_view text) {
    write_trace_line(trace_sink, 9 + max_int_chars + 3 + text.size() + 2, [&](TextCursor& line) {
        line.add("String: (");
        line.add_int(length);
        line.add(") \"");
        line.add(text);
        line.add("\"\n");
    });
}

void trace_double(double value) {
    write_trace_line(trace_sink, 8 + longest_number + 1, [&](TextCursor& line) {
        line.add("Double: ");
        line.add_fixed(value, trace_decimals);
        line.add_char('\n');
    });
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
    for (int row = 0; row < 4; ++row) {
        write_trace_line(trace_sink, 8 + 4 * (longest_number + 1) + 1, [&](TextCursor& line) {
            line.add(row == 0 ? "Matrix: " : "        ");  // the label's width, so that the columns line up
            add_vector_body(line, value.cell[row], 4, '|');
            line.add_char('\n');
        });
    }
}

}  // namespace zem
