// The scene as a tree: the records that the tree writer makes in place of
// scene text (emit/scene_writer.h), and the index of nodes that a consumer
// walks with a stack, never reading structure back from text.
//
// Records. Each piece of text is one record, in the order the text would
// have it, with its values as values: a keyword as its token, numbers as
// Doubles, a String as its bytes, punctuation as one of the emitter's few
// markups. Beside them, records of structure that stand for no text of
// their own, or for a block's braces:
//
//   kind byte, then
//   keyword, bare_keyword   Token
//   flag                    Token, Word mask
//   number                  Doubles: 1
//   integer                 int16
//   vector, uv, vector4     Doubles: 3, 2, 4
//   colour                  Doubles: 5
//   matrix                  Doubles: 12
//   comment, identifier,
//   quoted                  length byte, the bytes
//   section                 SceneSection
//   line                    LineKind, LineRole: a line begins
//   block_open              Token: "KEYWORD \n{\n", a block begins
//   block_close             "}\n": the block ends
//   statement               the StatementKind row: the block that follows is its statement
//   declaration             the DeclarationKind row: the head line that follows is its declaration's
//   declaration_end         the declaration's body has ended
//   members_open,
//   members_close           a statement's members begin and end
//
// A markup record is its kind byte alone: markup_record plus the Markup.
// Doubles are first a bit for each Double read from past the end of the
// input (all of whose bytes read as 0xFF), in as many bytes as it takes,
// then the others: a damaged file's trusted counts can ask for millions of
// those, and each then costs no more than the text it stands for. A String
// from the file is data and can never pass for structure. Records live in
// the process that made them, so rows are kept as pointers.
//
// The tree. One node for each line, block and list of members, in the
// order of the records, each block and list followed by its children: the
// nodes of a block's body lie between it and its `end`. A line runs from
// its line record to the next record of structure; a block's own records
// are its statement's and its head; a declaration is its head line, the
// nodes of its body and a node for its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "emit/kinds.h"
#include "emit/scene_text.h"
#include "format/tokens.h"
#include "format/values.h"

namespace zem {

enum class TreeRecord : std::uint8_t {
    keyword,
    bare_keyword,
    flag,
    number,
    integer,
    vector,
    uv,
    vector4,
    colour,
    matrix,
    comment,
    identifier,
    quoted,
    section,
    line,
    block_open,
    block_close,
    statement,
    declaration,
    declaration_end,
    members_open,
    members_close,
    markup,
    markup_record = 0x80,  // and up: markup
};

// Whether a record is one of structure, with no piece of text of its own.
constexpr bool is_structure(TreeRecord kind) { return kind >= TreeRecord::line && kind <= TreeRecord::members_close; }

// The bits of a Double read from past the end of the input.
inline constexpr std::uint64_t past_end_double_bits = ~std::uint64_t{0};

// The most Doubles of one record: a matrix's.
inline constexpr int most_record_doubles = 12;

// One record, decoded.
struct SceneRecord {
    TreeRecord kind = TreeRecord::markup;
    Token token = 0;                          // keyword, bare_keyword, flag, block_open
    Word mask = 0;                            // flag
    std::int16_t integer = 0;                 // integer
    int count = 0;                            // of `values`
    double values[most_record_doubles] = {};  // number, vector, uv, vector4, colour, matrix
    std::string_view text;                    // comment, identifier, quoted: the String's bytes
    Markup markup = Markup::line_end;
    SceneSection section = SceneSection::global;
    LineKind line = LineKind::value_list;
    LineRole role = LineRole::none;
    const StatementKind* statement = nullptr;
    const DeclarationKind* declaration = nullptr;
};

// The longest record: a kind byte, a length byte and a String.
inline constexpr std::size_t longest_record_bytes = 2 + String::capacity;

// A record put together before it is written.
struct RecordBytes {
    std::uint8_t bytes[longest_record_bytes];
    std::size_t size = 0;

    explicit RecordBytes(TreeRecord kind) { bytes[size++] = static_cast<std::uint8_t>(kind); }
    explicit RecordBytes(Markup markup) {
        bytes[size++] =
            static_cast<std::uint8_t>(static_cast<unsigned>(TreeRecord::markup_record) + static_cast<unsigned>(markup));
    }
    template <class T>
    void add(const T& value) {
        std::memcpy(bytes + size, &value, sizeof value);
        size += sizeof value;
    }
    void add_doubles(const double* values, int count);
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

// The text of a piece's record, its numbers written by `numbers`; nothing
// for a record of structure but a block's braces.
template <class Numbers>
void put_record(TextCursor& line, const SceneRecord& record, const Numbers& numbers) {
    switch (record.kind) {
    case TreeRecord::keyword:
    case TreeRecord::flag: WordPiece{keyword_name(record.token)}.put(line, numbers); break;
    case TreeRecord::bare_keyword: WordPiece{keyword_name(record.token), false}.put(line, numbers); break;
    case TreeRecord::number: NumberPiece{record.values[0]}.put(line, numbers); break;
    case TreeRecord::integer: IntegerPiece{record.integer}.put(line, numbers); break;
    case TreeRecord::vector:
    case TreeRecord::uv: VectorPiece{record.values, record.count}.put(line, numbers); break;
    case TreeRecord::vector4: Vector4Piece{record.values}.put(line, numbers); break;
    case TreeRecord::colour: ColourPiece{record.values}.put(line, numbers); break;
    case TreeRecord::matrix: {
        Matrix matrix;
        for (int i = 0; i < 12; ++i) matrix.cell[i / 3][i % 3] = record.values[i];
        MatrixPiece{matrix}.put(line, numbers);
        break;
    }
    case TreeRecord::comment: StringPiece{StringForm::comment, record.text}.put(line, numbers); break;
    case TreeRecord::identifier: StringPiece{StringForm::identifier, record.text}.put(line, numbers); break;
    case TreeRecord::quoted: StringPiece{StringForm::quoted, record.text}.put(line, numbers); break;
    case TreeRecord::section: SectionPiece{record.section}.put(line, numbers); break;
    case TreeRecord::markup:
    case TreeRecord::markup_record: MarkupPiece{record.markup}.put(line, numbers); break;
    case TreeRecord::block_open: BlockOpenPiece{keyword_name(record.token)}.put(line, numbers); break;
    case TreeRecord::block_close: MarkupPiece{Markup::block_close}.put(line, numbers); break;
    default: break;
    }
}

// A recorded piece, as a piece: its text made again, with other numbers.
struct RecordPiece {
    const SceneRecord& record;

    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
        put_record(line, record, numbers);
    }
};

// --- The tree ---------------------------------------------------------------

// A token that is no keyword: a line with no keyword, or the parent of
// what stands at the top level.
inline constexpr Token no_keyword = 0xFFFF;

enum class NodeKind : std::uint8_t {
    line,
    block,            // its statement, its head, its body, its close if recorded
    members,          // a statement's members, in its body
    declaration_end,  // no text: the body of the declaration before it has ended
};

struct SceneNode {
    std::uint32_t first = 0;  // offset of its first record
    std::uint32_t last = 0;   // offset past its own records: a line's pieces, a block's head
    std::uint32_t end = 0;    // index past its body
    NodeKind kind : 4 = NodeKind::line;
    bool closed : 1 = false;  // a block or list whose end was recorded
    LineKind line : 4 = LineKind::value_list;
    LineRole role : 4 = LineRole::none;
    Token keyword = no_keyword;  // a line's first keyword, a block's
};
static_assert(sizeof(SceneNode) == 16);

class SceneTree {
public:
    // The index of the records, which stay where they are while the tree is used.
    explicit SceneTree(std::string_view records);

    std::string_view records() const { return records_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(nodes_.size()); }
    const SceneNode& node(std::uint32_t index) const { return nodes_[index]; }

    // The children of a block or a list, one after the other.
    struct Children {
        struct Iterator {
            const std::vector<SceneNode>* nodes;
            std::uint32_t at;
            std::uint32_t operator*() const { return at; }
            Iterator& operator++() {
                at = (*nodes)[at].end;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return at != other.at; }
        };
        const std::vector<SceneNode>* nodes;
        std::uint32_t first, past;
        Iterator begin() const { return {nodes, first}; }
        Iterator end() const { return {nodes, past}; }
    };
    Children children(std::uint32_t index) const { return {&nodes_, index + 1, nodes_[index].end}; }
    // The nodes at the top level.
    Children top_level() const { return {&nodes_, 0, size()}; }

    // The records of a node's own pieces of text (a line's), those of
    // structure skipped.
    struct Pieces {
        std::string_view records;
        std::size_t at, last;
        bool next(SceneRecord& record);
    };
    Pieces pieces(std::uint32_t index) const { return {records_, nodes_[index].first, nodes_[index].last}; }
    // The node's first piece, if it has one.
    bool first_piece(std::uint32_t index, SceneRecord& record) const;

    // The row of the statement whose block this is, or of the declaration
    // whose head line this is; null for any other node.
    const StatementKind* statement_of(std::uint32_t index) const;
    const DeclarationKind* declaration_of(std::uint32_t index) const;

    bool is_line(std::uint32_t index, LineKind kind) const {
        return nodes_[index].kind == NodeKind::line && nodes_[index].line == kind;
    }
    bool is_block(std::uint32_t index, Token keyword) const {
        return nodes_[index].kind == NodeKind::block && nodes_[index].keyword == keyword;
    }

private:
    std::string_view records_;
    std::vector<SceneNode> nodes_;
};

}  // namespace zem
