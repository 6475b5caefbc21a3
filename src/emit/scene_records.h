// Records of the scene's structure: what the emitter holds in place of
// scene text when the text is to be rewritten for POV-Ray 3.7.
//
// Every piece that the emitter would write becomes one record, in the same
// order and counted against the output budget at the length of the text it
// stands for, so that a translation stops at the same piece either way.
// A record says what the piece is: a keyword as its token, numbers as
// Doubles, a String as its bytes with their length, markup as one of the
// few pieces of punctuation the emitter has, a statement or declaration as
// the row of its kind. A String from the file is therefore data and can
// never pass for structure.
//
//   kind byte, then
//   keyword, bare_keyword   Token
//   flag                    Token, Word mask
//   number                  Doubles: 1
//   integer                 int16
//   vector, uv, vector4     Doubles: 3, 2, 4
//   colour                  Doubles: 5
//   matrix_row              row byte, Doubles: 3
//   comment, identifier,
//   quoted                  length byte, the bytes
//   section                 SceneSection
//
// A markup record is its kind byte alone: markup_record plus the Markup.
// Doubles are a byte with a bit for each Double read from past the end of
// the input (all of whose bytes read as 0xFF), then the others: a damaged
// file's trusted counts can ask for millions of those, and each then costs
// no more than the text it stands for.
//   statement               the StatementKind row; the block follows
//   declaration             the DeclarationKind row; the head follows
//   declaration_end         nothing: the declaration's body has ended
//
// Records live in the process that made them, so rows are kept as pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "emit/kinds.h"
#include "emit/scene_text.h"
#include "format/tokens.h"
#include "format/values.h"

namespace zem {

enum class RecordKind : std::uint8_t {
    keyword,
    bare_keyword,
    flag,
    number,
    integer,
    vector,
    uv,
    vector4,
    colour,
    matrix_row,
    comment,
    identifier,
    quoted,
    markup,
    section,
    statement,
    declaration,
    declaration_end,
    markup_record = 0x80,  // and up: markup
};

// The bits of a Double read from past the end of the input.
inline constexpr std::uint64_t past_end_double_bits = ~std::uint64_t{0};

// One record, decoded.
struct SceneRecord {
    RecordKind kind = RecordKind::markup;
    Token token = 0;                // keyword, bare_keyword, flag
    Word mask = 0;                  // flag
    std::int16_t integer = 0;       // integer
    int count = 0;                  // of `values`
    int row = 0;                    // matrix_row
    double values[5] = {};          // number, vector, uv, vector4, colour, matrix_row
    std::string_view text;          // comment, identifier, quoted: the String's bytes
    Markup markup = Markup::line_end;
    SceneSection section = SceneSection::global;
    const StatementKind* statement = nullptr;
    const DeclarationKind* declaration = nullptr;
};

// The longest record: a kind byte, a length byte and a String.
inline constexpr std::size_t longest_record_bytes = 2 + String::capacity;

// A record put together before it is written.
struct RecordBytes {
    std::uint8_t bytes[longest_record_bytes];
    std::size_t size = 0;

    explicit RecordBytes(RecordKind kind) { bytes[size++] = static_cast<std::uint8_t>(kind); }
    explicit RecordBytes(Markup markup) {
        bytes[size++] = static_cast<std::uint8_t>(static_cast<unsigned>(RecordKind::markup_record) + static_cast<unsigned>(markup));
    }
    template <class T>
    void add(const T& value) {
        std::memcpy(bytes + size, &value, sizeof value);
        size += sizeof value;
    }
    void add_doubles(const double* values, int count) {
        std::uint8_t& past_end = bytes[size++];
        past_end = 0;
        for (int i = 0; i < count; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, &values[i], sizeof bits);
            if (bits == past_end_double_bits) {
                past_end = static_cast<std::uint8_t>(past_end | 1u << i);
            } else {
                std::memcpy(bytes + size, &bits, sizeof bits);
                size += sizeof bits;
            }
        }
    }
    void add_string(std::string_view text) {
        bytes[size++] = static_cast<std::uint8_t>(text.size());
        std::memcpy(bytes + size, text.data(), text.size());
        size += text.size();
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes), size}; }
};

// The record at `at`; returns the offset of the next. The records were made
// by this process, whole: a list of them ends only between two.
std::size_t read_record(std::string_view records, std::size_t at, SceneRecord& record);

}  // namespace zem
