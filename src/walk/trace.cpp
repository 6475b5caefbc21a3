#include "walk/trace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/translation.h"
#include "format/tokens.h"
#include "output/numbers.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZEM_DUMP_SSSE3 1
#endif

namespace zem {

namespace {

constexpr int trace_decimals = 6;  // "%lf"
constexpr char line_end = '\n';

// Every length below is summed from the pieces that its text is made of: a
// text's size(), a number's length from output/numbers.h, and one for each
// character, through char_length, so that a character that became a text
// would stop the build rather than be counted short.
constexpr std::size_t char_length(char) { return 1; }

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

// The sixteen cells of a row at `out`, 48 characters, and up to two to spare.
void put_dump_cells(char* out, const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        // Two cells, six characters, in one eight-byte write; the next pair
        // overwrites the two to spare.
        for (std::size_t i = 0; i < dump_row_bytes; i += 2) {
            const std::uint64_t pair = std::uint64_t{packed_cells[bytes[i]]} | std::uint64_t{packed_cells[bytes[i + 1]]}
                                                                                   << 24;
            std::memcpy(out + i * dump_cell_width, &pair, 8);
        }
    } else {
        for (std::size_t i = 0; i < dump_row_bytes; ++i)
            std::memcpy(out + i * dump_cell_width, hex_cells[bytes[i]].data(), 4);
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

// --- The lines ------------------------------------------------------------
//
// Each line shape has its length, worked out from the values alone, and its
// text, put together at `out` with the indentation: the two side by side,
// since the budget counts the one and the file receives the other. The text
// of a line may write a few characters past its end, which the next line
// overwrites (the sink leaves room to spare after the last).

// A row of 16 bytes: the indentation, the cells, the characters, the line end.
constexpr std::uint64_t dump_row_length(std::uint16_t level) {
    return level + dump_cells_width + dump_row_bytes + char_length(line_end);
}
// A last row of `count` bytes, 1 to 15: blank cells make up the width.
constexpr std::uint64_t short_dump_row_length(std::uint16_t level, std::size_t count) {
    return level + dump_cells_width + count + char_length(line_end);
}
// A dump is recorded in records of about a quarter of a block's text each,
// so that the dump of a large chunk is made on several threads at once.
constexpr std::uint64_t dump_record_text = deferred_block_text / 4;

// The rows of `count` bytes.
constexpr std::uint64_t dump_length(std::uint16_t level, std::size_t count) {
    const std::size_t rest = count % dump_row_bytes;
    return count / dump_row_bytes * dump_row_length(level) + (rest > 0 ? short_dump_row_length(level, rest) : 0);
}

char* put_dump_row(char* out, std::uint16_t level, const std::uint8_t* bytes) {
    char* cells = put_tabs(out, level);
    put_dump_cells(cells, bytes);
    put_dump_chars(cells + dump_cells_width, bytes);
    cells[dump_cells_width + dump_row_bytes] = line_end;
    return cells + dump_cells_width + dump_row_bytes + 1;
}

// Reads 16 bytes at `bytes` whatever the count; the characters follow the
// last cell's blank directly.
char* put_short_dump_row(char* out, std::uint16_t level, const std::uint8_t* bytes, std::size_t count) {
    char* cells = put_tabs(out, level);
    put_dump_cells(cells, bytes);
    // Blanks sixteen at a time; what they write past the cells the
    // characters overwrite.
    static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (std::size_t at = count * dump_cell_width; at < dump_cells_width; at += sizeof blanks) {
        std::memcpy(cells + at, blanks, sizeof blanks);
    }
    put_dump_chars(cells + dump_cells_width, bytes);
    cells[dump_cells_width + count] = line_end;
    return cells + dump_cells_width + count + 1;
}

// The last row of a dump, if it is short, from a copy of its bytes.
char* put_dump_end(char* out, std::uint16_t level, const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return out;
    std::uint8_t last[dump_row_bytes] = {};
    std::memcpy(last, bytes, count);
    return put_short_dump_row(out, level, last, count);
}

#if ZEM_DUMP_SSSE3
// The whole rows of a dump sixteen cells at a time where the processor
// can shuffle bytes (SSSE3, nearly every x86-64 in use): each byte's two
// hexadecimal digits looked up at once, then spread over the 48
// characters of the cells with their blanks, three stores a row. About
// twice as fast as the cells one pair at a time.
struct CellSpread {
    // For each of the three 16-character stores: the digit taken from the
    // first eight cells' digits, from the last eight's (-128: none), and
    // the blanks between cells.
    std::array<std::array<std::int8_t, 16>, 3> from_low, from_high;
    std::array<std::array<char, 16>, 3> blanks;
};

constexpr CellSpread cell_spread = [] {
    CellSpread spread{};
    for (std::size_t at = 0; at < dump_cells_width; ++at) {
        const std::size_t store = at / 16, place = at % 16;
        const std::size_t cell = at / dump_cell_width, in_cell = at % dump_cell_width;
        const std::size_t digit = 2 * cell + in_cell;  // among the 32 digits of the row
        spread.from_low[store][place] = in_cell < 2 && digit < 16 ? static_cast<std::int8_t>(digit) : -128;
        spread.from_high[store][place] = in_cell < 2 && digit >= 16 ? static_cast<std::int8_t>(digit - 16) : -128;
        spread.blanks[store][place] = in_cell == 2 ? ' ' : '\0';
    }
    return spread;
}();

__attribute__((target("ssse3"))) char* put_dump_ssse3(char* out, std::uint16_t level, const std::uint8_t* bytes,
                                                      std::size_t count) {
    const __m128i digit_chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>("0123456789ABCDEF"));
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + dump_row_bytes <= count; i += dump_row_bytes) {
        char* cells = put_tabs(out, level);
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i high = _mm_shuffle_epi8(digit_chars, _mm_and_si128(_mm_srli_epi16(row, 4), low_nibbles));
        const __m128i low = _mm_shuffle_epi8(digit_chars, _mm_and_si128(row, low_nibbles));
        const __m128i first_digits = _mm_unpacklo_epi8(high, low);  // cells 0 to 7, two digits each
        const __m128i last_digits = _mm_unpackhi_epi8(high, low);   // cells 8 to 15
        for (std::size_t store = 0; store < 3; ++store) {
            const auto mask = [](const std::array<std::int8_t, 16>& m) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
            };
            const __m128i text =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first_digits, mask(cell_spread.from_low[store])),
                                          _mm_shuffle_epi8(last_digits, mask(cell_spread.from_high[store]))),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell_spread.blanks[store].data())));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 16 * store), text);
        }
        put_dump_chars(cells + dump_cells_width, bytes + i);
        cells[dump_cells_width + dump_row_bytes] = line_end;
        out = cells + dump_cells_width + dump_row_bytes + 1;
    }
    return put_dump_end(out, level, bytes + i, count - i);
}

bool has_ssse3() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}
#endif

char* put_dump(char* out, std::uint16_t level, const std::uint8_t* bytes, std::size_t count) {
#if ZEM_DUMP_SSSE3
    if (has_ssse3()) return put_dump_ssse3(out, level, bytes, count);
#endif
    std::size_t i = 0;
    for (; i + dump_row_bytes <= count; i += dump_row_bytes) out = put_dump_row(out, level, bytes + i);
    return put_dump_end(out, level, bytes + i, count - i);
}

// A line of fixed text after the indentation.
constexpr std::uint64_t indented_length(std::uint16_t level, std::string_view text) { return level + text.size(); }

char* put_indented(char* out, std::uint16_t level, std::string_view text) {
    TextCursor line{put_tabs(out, level)};
    line.add(text);
    return line.at;
}

// The lines of a chunk block before its dump: the empty line, the header
// lines ("identifier  : %04X (%s)", then "start       : %04X" and the same
// for end and len) and "raw data:".
constexpr std::string_view identifier_label = "identifier  : ";
constexpr std::string_view kind_name_open = " (";
constexpr std::string_view kind_name_close = ")\n";
constexpr int chunk_field_digits = 4;
constexpr std::string_view raw_data_line = "raw data:\n";
constexpr std::string_view decoded_data_line = "decoded data:\n";
constexpr std::string_view file_end_line = "(the file ends here)\n";
constexpr int chunk_head_lines = 6;

struct ChunkFields {
    std::uint32_t start, end, len;
    Token identifier;
};

constexpr std::string_view chunk_field_labels[3] = {"start       : ", "end         : ", "len         : "};

// Of a ChunkHeader, or of the ChunkFields taken from a record.
template <class Fields>
std::uint32_t chunk_field(const Fields& fields, int i) {
    return i == 0 ? fields.start : i == 1 ? fields.end : fields.len;
}

// The length of a chunk block's head, summed as it is counted: no array
// of lengths to add up, which the compiler would load back wider than it
// stored and the processor would wait for.
template <class Fields>
std::uint64_t chunk_head_length(std::uint16_t level, const Fields& fields) {
    std::uint64_t length = char_length(line_end) + level + identifier_label.size() +
                           hex_length(fields.identifier, chunk_field_digits) + kind_name_open.size() +
                           chunk_kind_name(fields.identifier).size() + kind_name_close.size() +
                           indented_length(level, raw_data_line);
    for (int i = 0; i < 3; ++i) {
        length += level + chunk_field_labels[i].size() + hex_length(chunk_field(fields, i), chunk_field_digits) +
                  char_length(line_end);
    }
    return length;
}

// The length of each line of a chunk block's head, in order.
template <class Fields>
std::array<std::uint64_t, chunk_head_lines> chunk_head_lengths(std::uint16_t level, const Fields& fields) {
    std::array<std::uint64_t, chunk_head_lines> lengths{};
    lengths[0] = char_length(line_end);
    lengths[1] = level + identifier_label.size() + hex_length(fields.identifier, chunk_field_digits) +
                 kind_name_open.size() + chunk_kind_name(fields.identifier).size() + kind_name_close.size();
    for (int i = 0; i < 3; ++i) {
        lengths[2 + i] = level + chunk_field_labels[i].size() + hex_length(chunk_field(fields, i), chunk_field_digits) +
                         char_length(line_end);
    }
    lengths[5] = indented_length(level, raw_data_line);
    return lengths;
}

// The first `lines` lines of a chunk block's head.
char* put_chunk_head(char* out, std::uint16_t level, const ChunkFields& fields, int lines) {
    TextCursor line{out};
    for (int i = 0; i < lines; ++i) {
        if (i == 0) {
            line.add_char(line_end);  // not indented
        } else if (i == 1) {
            line.at = put_tabs(line.at, level);
            line.add(identifier_label);
            line.add_hex(fields.identifier, chunk_field_digits);
            line.add(kind_name_open);
            line.add(chunk_kind_name(fields.identifier));
            line.add(kind_name_close);
        } else if (i < 5) {
            line.at = put_tabs(line.at, level);
            line.add(chunk_field_labels[i - 2]);
            line.add_hex(chunk_field(fields, i - 2), chunk_field_digits);
            line.add_char(line_end);
        } else {
            line.at = put_indented(line.at, level, raw_data_line);
        }
    }
    return line.at;
}

// "Byte: 0x%02X", "Word: 0x%04X", "DWord: 0x%08lX".
struct HexLine {
    std::string_view label;
    int digits;
};
constexpr HexLine hex_lines[3] = {{"Byte: 0x", 2}, {"Word: 0x", 4}, {"DWord: 0x", 8}};

std::uint64_t hex_line_length(std::uint16_t level, const HexLine& shape, std::uint32_t value) {
    return level + shape.label.size() + hex_length(value, shape.digits) + char_length(line_end);
}

char* put_hex_line(char* out, std::uint16_t level, const HexLine& shape, std::uint32_t value) {
    TextCursor line{put_tabs(out, level)};
    line.add(shape.label);
    line.add_hex(value, shape.digits);
    line.add_char(line_end);
    return line.at;
}

// "String: (%d) \"%s\"".
constexpr std::string_view string_label = "String: (";
constexpr std::string_view string_text_open = ") \"";
constexpr std::string_view string_text_close = "\"\n";

std::uint64_t string_line_length(std::uint16_t level, std::uint8_t length, std::string_view text) {
    return level + string_label.size() + int_length(length) + string_text_open.size() + text.size() +
           string_text_close.size();
}

char* put_string_line(char* out, std::uint16_t level, std::uint8_t length, std::string_view text) {
    TextCursor line{put_tabs(out, level)};
    line.add(string_label);
    line.add_int(length);
    line.add(string_text_open);
    line.add(text);
    line.add(string_text_close);
    return line.at;
}

// Lines of numbers: "Double: %lf", "DVector: <%lf,%lf,%lf>",
// "DVector_UV: <%lf,%lf>", and each row of "Matrix: %lf|%lf|%lf|%lf",
// the later rows under a blank label of the same width, so that the
// columns line up.
struct NumberLine {
    std::string_view label;
    char separator;
    std::string_view end;
};
constexpr NumberLine double_line = {"Double: ", ' ', "\n"};
constexpr NumberLine dvector_line = {"DVector: <", ',', ">\n"};
constexpr NumberLine dvector_uv_line = {"DVector_UV: <", ',', ">\n"};
constexpr NumberLine matrix_line = {"Matrix: ", '|', "\n"};
constexpr NumberLine matrix_continued_line = {"        ", '|', "\n"};

// The numbers of a line as its record keeps them: each value's text after
// its length, made once, when the value is read, and kept for the scene
// text too (see remember_fixed6); or, for a value of 2^32 or more in
// magnitude, or one that is not finite, a length of 0 and the value itself,
// whose text is made with the line. A line's numbers are at most 16. The
// record ends in a few bytes to spare, so that a text is copied in pieces
// of a fixed size, which may read past it.
constexpr std::size_t number_text_room = 1 + remembered_text_room;
constexpr std::size_t most_numbers = 16;
constexpr std::size_t number_copy_piece = 8;
constexpr std::size_t number_texts_spare = 8;

struct NumberTexts {
    // Room for each value's text and what its making writes past it.
    std::byte bytes[most_numbers * number_text_room + remembered_text_room + 8];
    std::size_t size = 0;

    // The record's size, with the bytes to spare, which are cleared.
    std::size_t record_size() {
        std::memset(bytes + size, 0, number_texts_spare);
        return size + number_texts_spare;
    }
};

// Adds the value's text, or the value, to `texts`; returns its text's length.
std::uint64_t add_number_text(NumberTexts& texts, double value) {
    std::byte* at = texts.bytes + texts.size;
    if (below_two_to_32(std::bit_cast<std::uint64_t>(value))) {
        char* text = reinterpret_cast<char*>(at + 1);
        const auto length = static_cast<std::uint8_t>(remember_fixed6(text, value) - text);
        std::memcpy(at, &length, 1);
        texts.size += 1 + length;
        return length;
    }
    const std::uint8_t none = 0;
    std::memcpy(at, &none, 1);
    std::memcpy(at + 1, &value, sizeof value);
    texts.size += 1 + sizeof value;
    return fixed_length(value, trace_decimals);
}

// The text of one value of a record at `at`, which moves past it.
char* put_number_text(char* out, const std::byte*& at) {
    std::uint8_t length;
    std::memcpy(&length, at, 1);
    ++at;
    if (length == 0) {
        double value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return format_fixed(out, value, trace_decimals);
    }
    // The shortest text, "0.000000", is a piece long, and most are two:
    // whole pieces, up to a piece past the text, then the next text or the
    // record's bytes to spare.
    std::memcpy(out, at, 2 * number_copy_piece);
    if (length > 2 * number_copy_piece)
        std::memcpy(out + 2 * number_copy_piece, at + 2 * number_copy_piece, number_copy_piece);
    at += length;
    return out + length;
}

void skip_number_text(const std::byte*& at) {
    std::uint8_t length;
    std::memcpy(&length, at, 1);
    at += 1 + (length == 0 ? sizeof(double) : length);
}

// The length of a line of `count` numbers whose texts are `numbers` long.
std::uint64_t number_line_length(std::uint16_t level, const NumberLine& shape, int count, std::uint64_t numbers) {
    return level + shape.label.size() + static_cast<std::uint64_t>(count - 1) * char_length(shape.separator) +
           shape.end.size() + numbers;
}

char* put_number_line(char* out, std::uint16_t level, const NumberLine& shape, const std::byte*& at, int count) {
    TextCursor line{put_tabs(out, level)};
    line.add(shape.label);
    for (int i = 0; i < count; ++i) {
        if (i > 0) line.add_char(shape.separator);
        line.at = put_number_text(line.at, at);
    }
    line.add(shape.end);
    return line.at;
}

// --- The records ------------------------------------------------------------
//
// A record is its head and then the values of its kind, packed without
// alignment: the text that the trace functions below ask for, made later by
// expand_trace. A record of several lines keeps the count of its lines that
// the budget let through.

enum class TraceRecordKind : std::uint8_t {
    chunk_block,      // chunk fields, dump bytes: the head, the dump and "decoded data:"
    chunk_head,       // chunk fields
    dump,             // dump bytes
    decoded_data,     // nothing
    indent,           // nothing
    file_end,         // nothing
    byte_line,        // std::uint32_t
    word_line,        // std::uint32_t
    dword_line,       // std::uint32_t
    string_line,      // StringFields, then the text
    double_line,      // 1 number (see NumberTexts)
    dvector_line,     // 3 numbers
    dvector_uv_line,  // 2 numbers
    matrix_lines,     // 16 numbers
};

struct RecordHead {
    TraceRecordKind kind;
    std::uint8_t lines;
    std::uint16_t level;
};

// Chunk fields are stored start, len, end, identifier: an order in which no
// two neighbours of the header are neighbours, so that the compiler copies
// each alone, as it was stored.
constexpr std::size_t chunk_fields_size = 3 * sizeof(std::uint32_t) + sizeof(Token);

// Dump bytes are a pointer into the input, which outlives the trace, and a count.
struct DumpBytes {
    const std::uint8_t* bytes;
    std::size_t count;
};
constexpr std::size_t dump_bytes_size = sizeof(const std::uint8_t*) + sizeof(std::size_t);

struct StringFields {
    std::uint16_t size;
    std::uint8_t length;
};

static_assert(sizeof(RecordHead) + sizeof(StringFields) + String::capacity <= largest_record);
static_assert(sizeof(RecordHead) + most_numbers * number_text_room <= largest_record);

// The write that would pass the trace's budget, which is not made: on a
// worker the run stops, to be walked again on the walking thread; there the
// trace stops, as trace.h tells. Returns room for a record that is never
// read, so that the writer of the record that did not fit can fill it
// without a test of its own.
[[gnu::cold, gnu::noinline]] std::byte* trace_limit_reached(WalkState& walk) {
    if (walk.on_worker) throw OutputLimitReached{};
    Translation& translation = *walk.translation;
    translation.trace_limit_reached = true;
    walk.trace = nullptr;
    write_message("!! Trace limit reached: " + shown_text(trace_name(translation)) + " stops here\n");
    thread_local std::byte discarded[largest_record];
    return discarded;
}

// Room in the walk's trace, which is open, for a record of `size` bytes
// after its head; if its text would pass the budget, room that is thrown
// away, once trace_limit_reached has stopped the trace. Inlined into every
// trace function: a call of its own costs the value lines a few percent.
[[gnu::always_inline]] inline std::byte* add_record_room(WalkState& walk, TraceRecordKind kind, int lines,
                                                         std::size_t size, std::uint64_t text_size) {
    if (text_size > budget_left_for(*walk.trace)) [[unlikely]]
        return trace_limit_reached(walk);
    std::byte* room = add_record(*walk.trace, sizeof(RecordHead) + size, text_size);
    const RecordHead head{kind, static_cast<std::uint8_t>(lines), walk.trace_level};
    std::memcpy(room, &head, sizeof head);
    return room + sizeof head;
}

// Each value in a store of its own: a struct put together on the stack and
// copied whole would be loaded wider than it was stored, which the
// processor waits for.
template <class Value>
void put_value(std::byte*& at, const Value& value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

template <class... Values>
void add_trace_record(WalkState& walk, TraceRecordKind kind, int lines, std::uint64_t text_size,
                      const Values&... values) {
    std::byte* at = add_record_room(walk, kind, lines, (sizeof(Values) + ... + 0), text_size);
    (put_value(at, values), ...);
}

// Straight from the header, which open_chunk has just stored field by field.
void put_chunk_fields(std::byte*& at, const ChunkHeader& chunk) {
    put_value(at, chunk.start);
    put_value(at, chunk.len);
    put_value(at, chunk.end);
    put_value(at, chunk.identifier);
}

// How many of a record's lines, from the first, the budget lets through,
// and their length.
struct LinesThatFit {
    int lines = 0;
    std::uint64_t length = 0;
};

template <std::size_t count>
LinesThatFit lines_that_fit(const RecordSink& trace, const std::array<std::uint64_t, count>& lengths) {
    const std::uint64_t budget = budget_left_for(trace);
    LinesThatFit fit;
    std::uint64_t all = 0;
    for (const std::uint64_t length : lengths) all += length;
    if (all <= budget) return {static_cast<int>(count), all};  // the common case
    for (const std::uint64_t length : lengths) {
        if (length > budget - fit.length) break;
        fit.length += length;
        ++fit.lines;
    }
    return fit;
}

// A record of several lines: those that the budget lets through, and the
// trace stopped at its limit if that is not all of them.
// `put` writes the record's values.
template <std::size_t count, class Put>
void add_lines_record(WalkState& walk, TraceRecordKind kind, std::size_t size,
                      const std::array<std::uint64_t, count>& lengths, Put&& put) {
    const LinesThatFit fit = lines_that_fit(*walk.trace, lengths);
    if (fit.lines > 0) {
        put(add_record_room(walk, kind, fit.lines, size, fit.length));
    }
    if (fit.lines < static_cast<int>(count)) trace_limit_reached(walk);
}

void trace_hex_line(TraceRecordKind kind, const HexLine& shape, std::uint32_t value) {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    add_trace_record(walk, kind, 1, hex_line_length(walk.trace_level, shape, value), value);
}

template <class... Numbers>
void trace_number_line(TraceRecordKind kind, const NumberLine& shape, const Numbers&... numbers) {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    NumberTexts texts;
    std::uint64_t length = 0;
    ((length += add_number_text(texts, numbers)), ...);  // in order: a comma is sequenced, a plus is not
    const std::size_t size = texts.record_size();
    std::byte* at =
        add_record_room(walk, kind, 1, size, number_line_length(walk.trace_level, shape, sizeof...(numbers), length));
    std::memcpy(at, texts.bytes, size);
}

template <class Values>
Values take(const std::byte*& at) {
    Values values;
    std::memcpy(&values, at, sizeof values);
    at += sizeof values;
    return values;
}

ChunkFields take_chunk_fields(const std::byte*& at) {
    ChunkFields fields{};
    fields.start = take<std::uint32_t>(at);
    fields.len = take<std::uint32_t>(at);
    fields.end = take<std::uint32_t>(at);
    fields.identifier = take<Token>(at);
    return fields;
}

DumpBytes take_dump_bytes(const std::byte*& at) {
    const auto bytes = take<const std::uint8_t*>(at);
    return {bytes, take<std::size_t>(at)};
}

// The chunk's data bytes that the file holds, without the 32-bit wrap of
// the chunk's end.
std::span<const std::uint8_t> chunk_data_bytes(const ChunkHeader& chunk) {
    if (chunk.len < chunk_header_size) return {};
    const std::uint64_t offset = std::uint64_t{chunk.start} + chunk_header_size;
    const std::uint64_t end = std::min(std::uint64_t{chunk.start} + chunk.len, file_length());
    if (offset >= end) return {};
    return input_bytes_at(offset, end - offset);
}

}  // namespace

std::string_view trace_name(const Translation& translation) {
    return translation.settings.log_path.empty() ? std::string_view(trace_log_name)
                                                 : std::string_view(translation.settings.log_path);
}

void open_trace(Translation& translation, StreamRecordSink& sink, std::FILE* file) {
    sink.open(file, translation.walk.trace_budget_left, expand_trace, translation.settings.trace_threads);
    translation.trace = &sink;
    translation.walk.trace = &sink;
}

void open_trace(Translation& translation, StringRecordSink& sink, std::string* capture) {
    sink.open(capture, translation.walk.trace_budget_left, expand_trace);
    translation.trace = &sink;
    translation.walk.trace = &sink;
}

void close_trace(Translation& translation) {
    // The walk is without a trace even if closing it runs out of memory.
    translation.walk.trace = nullptr;
    RecordSink* const trace = std::exchange(translation.trace, nullptr);
    if (trace != nullptr) trace->close();
}

void trace_indent() {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    add_record_room(walk, TraceRecordKind::indent, 1, 0, indented_length(walk.trace_level, {}));
}

void trace_file_end() {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    add_record_room(walk, TraceRecordKind::file_end, 1, 0, indented_length(walk.trace_level, file_end_line));
}

void trace_chunk(const ChunkHeader& chunk, const ChunkHeader* parent) {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    if (parent != nullptr && !lies_inside(chunk, *parent)) return;
    // Most chunks are short and far from the budget: the whole block in
    // one record.
    const std::uint16_t level = walk.trace_level;
    const std::span<const std::uint8_t> bytes = chunk_data_bytes(chunk);
    const std::uint64_t dump = dump_length(level, bytes.size());
    const std::uint64_t block = chunk_head_length(level, chunk) + dump + indented_length(level, decoded_data_line);
    if (block <= budget_left_for(*walk.trace) && dump <= dump_record_text) {
        std::byte* at =
            add_record_room(walk, TraceRecordKind::chunk_block, 1, chunk_fields_size + dump_bytes_size, block);
        put_chunk_fields(at, chunk);
        put_value(at, bytes.data());
        put_value(at, bytes.size());
        return;
    }

    add_lines_record(walk, TraceRecordKind::chunk_head, chunk_fields_size, chunk_head_lengths(level, chunk),
                     [&](std::byte* at) { put_chunk_fields(at, chunk); });
    trace_raw_bytes(chunk);
    if (walk.trace == nullptr) return;  // stopped at its limit in the lines above
    add_record_room(walk, TraceRecordKind::decoded_data, 1, 0, indented_length(walk.trace_level, decoded_data_line));
}

void trace_raw_bytes(const ChunkHeader& chunk) {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    const std::span<const std::uint8_t> bytes = chunk_data_bytes(chunk);
    if (bytes.empty()) return;

    // Most dumps are short and far from the budget: one record.
    const std::uint16_t level = walk.trace_level;
    const std::uint64_t budget = budget_left_for(*walk.trace);
    const std::uint64_t length = dump_length(level, bytes.size());
    if (length <= budget && length <= dump_record_text) {
        add_trace_record(walk, TraceRecordKind::dump, 1, length, bytes.data(), bytes.size());
        return;
    }

    // The rows that the budget lets through: whole rows are all of one
    // length, and the short last row, if any, comes after them all.
    const std::size_t whole_rows = bytes.size() / dump_row_bytes, rest = bytes.size() % dump_row_bytes;
    const std::size_t rows_that_fit =
        static_cast<std::size_t>(std::min<std::uint64_t>(whole_rows, budget / dump_row_length(level)));
    std::size_t shown = rows_that_fit * dump_row_bytes;
    if (rows_that_fit == whole_rows && rest > 0 &&
        short_dump_row_length(level, rest) <= budget - rows_that_fit * dump_row_length(level)) {
        shown += rest;
    }

    const std::size_t rows_per_record = std::max<std::size_t>(1, dump_record_text / dump_row_length(level));
    for (std::size_t done = 0; done < shown;) {
        const std::size_t count = std::min(rows_per_record * dump_row_bytes, shown - done);
        add_trace_record(walk, TraceRecordKind::dump, 1, dump_length(level, count), &bytes[done], count);
        done += count;
    }
    if (shown < bytes.size()) trace_limit_reached(walk);
}

void trace_byte(std::uint8_t value) { trace_hex_line(TraceRecordKind::byte_line, hex_lines[0], value); }
void trace_word(Word value) { trace_hex_line(TraceRecordKind::word_line, hex_lines[1], value); }
void trace_dword(std::uint32_t value) { trace_hex_line(TraceRecordKind::dword_line, hex_lines[2], value); }

void trace_string(std::uint8_t length, std::string_view text) {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    // Never longer, since a String's length is one byte; the cut only
    // keeps a wrong caller from writing past the record.
    text = text.substr(0, String::capacity);
    const StringFields fields{static_cast<std::uint16_t>(text.size()), length};
    std::byte* room = add_record_room(walk, TraceRecordKind::string_line, 1, sizeof fields + text.size(),
                                      string_line_length(walk.trace_level, length, text));
    std::memcpy(room, &fields, sizeof fields);
    std::memcpy(room + sizeof fields, text.data(), text.size());
}

void trace_double(double value) { trace_number_line(TraceRecordKind::double_line, double_line, value); }

void trace_dvector(const DVector& value) {
    trace_number_line(TraceRecordKind::dvector_line, dvector_line, value.x, value.y, value.z);
}

void trace_dvector_uv(const DVector_UV& value) {
    trace_number_line(TraceRecordKind::dvector_uv_line, dvector_uv_line, value.u, value.v);
}

void trace_matrix(const Matrix& value) {
    WalkState& walk = walk_state();
    if (walk.trace == nullptr) return;
    NumberTexts texts;
    std::array<std::uint64_t, 4> lengths;
    for (int row = 0; row < 4; ++row) {
        std::uint64_t numbers = 0;
        for (const double cell : value.cell[row]) numbers += add_number_text(texts, cell);
        lengths[row] = number_line_length(walk.trace_level, row == 0 ? matrix_line : matrix_continued_line, 4, numbers);
    }
    const std::size_t size = texts.record_size();
    add_lines_record(walk, TraceRecordKind::matrix_lines, size, lengths,
                     [&](std::byte* at) { std::memcpy(at, texts.bytes, size); });
}

char* expand_trace(const std::byte* records, std::size_t size, char* out) {
    const std::byte* at = records;
    while (at < records + size) {
        const auto head = take<RecordHead>(at);
        const std::uint16_t level = head.level;
        switch (head.kind) {
        case TraceRecordKind::chunk_block: {
            out = put_chunk_head(out, level, take_chunk_fields(at), chunk_head_lines);
            const auto dump = take_dump_bytes(at);
            out = put_dump(out, level, dump.bytes, dump.count);
            out = put_indented(out, level, decoded_data_line);
            break;
        }
        case TraceRecordKind::chunk_head: out = put_chunk_head(out, level, take_chunk_fields(at), head.lines); break;
        case TraceRecordKind::dump: {
            const auto dump = take_dump_bytes(at);
            out = put_dump(out, level, dump.bytes, dump.count);
            break;
        }
        case TraceRecordKind::decoded_data: out = put_indented(out, level, decoded_data_line); break;
        case TraceRecordKind::indent: out = put_indented(out, level, {}); break;
        case TraceRecordKind::file_end: out = put_indented(out, level, file_end_line); break;
        case TraceRecordKind::byte_line: out = put_hex_line(out, level, hex_lines[0], take<std::uint32_t>(at)); break;
        case TraceRecordKind::word_line: out = put_hex_line(out, level, hex_lines[1], take<std::uint32_t>(at)); break;
        case TraceRecordKind::dword_line: out = put_hex_line(out, level, hex_lines[2], take<std::uint32_t>(at)); break;
        case TraceRecordKind::string_line: {
            const auto fields = take<StringFields>(at);
            const std::string_view text(reinterpret_cast<const char*>(at), fields.size);
            at += fields.size;
            out = put_string_line(out, level, fields.length, text);
            break;
        }
        case TraceRecordKind::double_line:
            out = put_number_line(out, level, double_line, at, 1);
            at += number_texts_spare;
            break;
        case TraceRecordKind::dvector_line:
            out = put_number_line(out, level, dvector_line, at, 3);
            at += number_texts_spare;
            break;
        case TraceRecordKind::dvector_uv_line:
            out = put_number_line(out, level, dvector_uv_line, at, 2);
            at += number_texts_spare;
            break;
        case TraceRecordKind::matrix_lines: {
            // The rows past those the budget let through are not shown, but
            // their numbers are in the record.
            for (int row = 0; row < 4; ++row) {
                if (row < head.lines) {
                    out = put_number_line(out, level, row == 0 ? matrix_line : matrix_continued_line, at, 4);
                } else {
                    for (int cell = 0; cell < 4; ++cell) skip_number_text(at);
                }
            }
            at += number_texts_spare;
            break;
        }
        }
    }
    return out;
}

}  // namespace zem
