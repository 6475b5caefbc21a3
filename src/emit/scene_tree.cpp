/*
 * Packs scene records into bytes, decodes them again, and indexes them as a flat list of nodes in
 * recorded order. Each node keeps the byte range of its records, and nesting is told by `end`, the
 * index just past the last node inside. The constructor walks the records twice, once to count
 * nodes and once to build them, with a stack of open blocks and lists. The queries at the end
 * decode from a node's first offset, so they depend on the constructor having put a statement or
 * declaration record there.
 */
#include "emit/scene_tree.h"

#include <cassert>

namespace zem {

namespace {

// A value of the record at `at`, a row's pointer among them.
template <class T>
T take(std::string_view records, std::size_t& at) {
    // Values lie packed with no padding, so one may start at an address unfit for its type; memcpy
    // reads it where a cast pointer could not. A whole value must remain at `at`, which then moves
    // past it.
    T value;
    std::memcpy(&value, records.data() + at, sizeof(T));  // NOLINT(bugprone-sizeof-expression)
    at += sizeof(T);                                      // NOLINT(bugprone-sizeof-expression)
    return value;
}

// Rounds up to whole bytes: 5 numbers need 1 mask byte, 12 need 2.
constexpr int mask_bytes(int count) { return (count + 7) / 8; }

// Mirrors RecordBytes::add_doubles and must change with it. With no bits set, a matrix of 12 takes
// 2 + 96 bytes; with all set, only the 2 mask bytes.
void take_doubles(std::string_view records, std::size_t& at, SceneRecord& record, int count) {
    const std::size_t mask_at = at;
    at += static_cast<std::size_t>(mask_bytes(count));
    for (int i = 0; i < count; ++i) {
        const auto mask = static_cast<std::uint8_t>(records[mask_at + static_cast<std::size_t>(i / 8)]);
        std::uint64_t bits = past_end_double_bits;
        // A set bit means that nothing was stored, so `at` must not move and the all-ones pattern
        // stays. For i = 9 the bit is bit 1 of mask byte 1.
        if ((mask & 1u << (i % 8)) == 0) bits = take<std::uint64_t>(records, at);
        std::memcpy(&record.values[i], &bits, sizeof bits);
    }
    // Values from `count` on may still be those of an earlier record, as callers reuse one
    // SceneRecord.
    record.count = count;
}

}  // namespace

void RecordBytes::add_doubles(const double* values, int count) {
    assert(count <= most_record_doubles);
    // The mask's place is set aside before the numbers, because its bits are known only as they
    // are visited.
    std::uint8_t* mask = bytes + size;
    size += static_cast<std::size_t>(mask_bytes(count));
    // The loop only sets bits, so the mask has to start at zero.
    std::memset(mask, 0, static_cast<std::size_t>(mask_bytes(count)));
    for (int i = 0; i < count; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        // Compared as bits because this pattern is a NaN, which equals nothing as a double. A
        // vector whose second number has it gets mask 2 and takes 1 + 16 bytes.
        if (bits == past_end_double_bits) {
            mask[i / 8] = static_cast<std::uint8_t>(mask[i / 8] | 1u << (i % 8));
        } else {
            std::memcpy(bytes + size, &bits, sizeof bits);
            size += sizeof bits;
        }
    }
}

// Fills only the fields that belong to the record's kind; the others keep what they held. `at`
// must be the start of a record, since no length is checked here.
std::size_t read_record(std::string_view records, std::size_t at, SceneRecord& record) {
    const auto kind = static_cast<std::uint8_t>(records[at++]);
    // Markup is folded into the kind byte: markup_record + 2 comes out as kind markup with
    // separator_line_end. This test must precede the cast below, which expects a plain kind.
    if (kind >= static_cast<std::uint8_t>(TreeRecord::markup_record)) {
        record.kind = TreeRecord::markup;
        record.markup = static_cast<Markup>(kind - static_cast<std::uint8_t>(TreeRecord::markup_record));
        return at;
    }
    record.kind = static_cast<TreeRecord>(kind);
    switch (record.kind) {
    case TreeRecord::keyword:
    case TreeRecord::bare_keyword:
    case TreeRecord::block_open: record.token = take<Token>(records, at); break;
    case TreeRecord::flag:
        record.token = take<Token>(records, at);
        record.mask = take<Word>(records, at);
        break;
    case TreeRecord::number: take_doubles(records, at, record, 1); break;
    case TreeRecord::integer: record.integer = take<std::int16_t>(records, at); break;
    case TreeRecord::vector: take_doubles(records, at, record, 3); break;
    case TreeRecord::uv: take_doubles(records, at, record, 2); break;
    case TreeRecord::vector4: take_doubles(records, at, record, 4); break;
    case TreeRecord::colour: take_doubles(records, at, record, 5); break;
    case TreeRecord::matrix: take_doubles(records, at, record, 12); break;
    case TreeRecord::comment:
    case TreeRecord::identifier:
    case TreeRecord::quoted: {
        // One length byte limits a text to 255 bytes; zero gives an empty text.
        const std::size_t size = take<std::uint8_t>(records, at);
        record.text = records.substr(at, size);
        at += size;
        break;
    }
    case TreeRecord::section: record.section = take<SceneSection>(records, at); break;
    case TreeRecord::line:
        record.line = take<LineKind>(records, at);
        record.role = take<LineRole>(records, at);
        break;
    case TreeRecord::statement: record.statement = take<const StatementKind*>(records, at); break;
    case TreeRecord::declaration: record.declaration = take<const DeclarationKind*>(records, at); break;
    case TreeRecord::block_close:
    case TreeRecord::declaration_end:
    case TreeRecord::members_open:
    case TreeRecord::members_close:
    case TreeRecord::markup:
    case TreeRecord::markup_record: break;
    }
    return at;
}

namespace {

// At most how many nodes the records make: one for each record that can
// begin one; counted first, so that the index is made in memory of its
// size at once.
std::size_t most_nodes(std::string_view records) {
    std::size_t count = 0;
    SceneRecord record;
    for (std::size_t at = 0; at < records.size();) {
        at = read_record(records, at, record);
        // These are the kinds for which the constructor calls add_node. A kind forgotten here
        // would cost a reallocation, not a wrong index, since reserve sets no limit.
        switch (record.kind) {
        case TreeRecord::line:
        case TreeRecord::block_open:
        case TreeRecord::members_open:
        case TreeRecord::declaration_end: ++count; break;
        default: break;
        }
    }
    return count;
}

}  // namespace

// Offsets and indexes are kept in 32 bits with UINT32_MAX as "none", so the records must stay
// below 4 GiB.
SceneTree::SceneTree(std::string_view records) : records_(records) {
    nodes_.reserve(most_nodes(records));
    std::vector<std::uint32_t> open;  // blocks and lists not yet closed
    // The node whose pieces come now, if any; and where the statement or
    // declaration whose node comes next was recorded.
    std::uint32_t piece_node = UINT32_MAX;
    std::uint32_t pending = UINT32_MAX;
    const auto add_node = [&](std::size_t at, std::size_t next, NodeKind kind) {
        SceneNode node;
        // A statement at offset 0 with its block_open at 9 gives one node with first 0. Clearing
        // `pending` afterwards keeps the next node from claiming the same statement.
        node.first = pending != UINT32_MAX ? pending : static_cast<std::uint32_t>(at);
        node.last = static_cast<std::uint32_t>(next);
        node.kind = kind;
        pending = UINT32_MAX;
        nodes_.push_back(node);
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    };
    const auto close_open = [&] {
        if (open.empty()) return;
        SceneNode& node = nodes_[open.back()];
        node.closed = true;
        // Closers add no node, so size() is now one past the last node inside; an empty block at
        // index 4 gets end 5.
        node.end = size();
        open.pop_back();
    };
    SceneRecord record;
    for (std::size_t at = 0; at < records.size();) {
        const std::size_t next = read_record(records, at, record);
        // Done before the switch, so that a line record can then name its own node.
        if (is_structure(record.kind)) piece_node = UINT32_MAX;
        switch (record.kind) {
        case TreeRecord::statement:
        case TreeRecord::declaration: pending = static_cast<std::uint32_t>(at); break;
        case TreeRecord::line: {
            piece_node = add_node(at, next, NodeKind::line);
            nodes_[piece_node].line = record.line;
            nodes_[piece_node].role = record.role;
            break;
        }
        case TreeRecord::block_open: {
            const std::uint32_t block = add_node(at, next, NodeKind::block);
            nodes_[block].keyword = record.token;
            open.push_back(block);
            break;
        }
        case TreeRecord::members_open: open.push_back(add_node(at, next, NodeKind::members)); break;
        // Blocks and lists share one stack, so a closer ends the innermost of either; the records
        // must nest properly.
        case TreeRecord::block_close:
        case TreeRecord::members_close: close_open(); break;
        case TreeRecord::declaration_end: add_node(at, next, NodeKind::declaration_end); break;
        default: {
            // A piece of the line that began last; the tree writer begins a
            // line before any piece.
            assert(piece_node != UINT32_MAX);
            if (piece_node == UINT32_MAX) break;
            SceneNode& line = nodes_[piece_node];
            // Stretches the line's byte range over this piece, so its pieces can later be read in
            // one run.
            line.last = static_cast<std::uint32_t>(next);
            const bool is_keyword = record.kind == TreeRecord::keyword || record.kind == TreeRecord::bare_keyword ||
                                    record.kind == TreeRecord::flag;
            // The first keyword stays, even when other pieces came before it.
            if (line.keyword == no_keyword) {
                if (is_keyword) line.keyword = record.token;
                if (record.kind == TreeRecord::matrix) line.keyword = kw_matrix;  // its text begins with the keyword
            }
            break;
        }
        }
        at = next;
    }
    // Every line ends right after itself; a block or list that the end of
    // the records cut off holds everything after it.
    for (std::uint32_t i = 0; i < size(); ++i)
        if (nodes_[i].kind == NodeKind::line || nodes_[i].kind == NodeKind::declaration_end) nodes_[i].end = i + 1;
    // Blocks still open here do not get `closed` set, which tells them from those with a recorded
    // closer.
    for (const std::uint32_t node : open) nodes_[node].end = size();
}

// Skips structural records within the range, such as a declaration stored ahead of its line. Use
// `record` only after true: on false it may hold a skipped one.
bool SceneTree::Pieces::next(SceneRecord& record) {
    while (at < last) {
        at = read_record(records, at, record);
        if (!is_structure(record.kind)) return true;
    }
    return false;
}

bool SceneTree::first_piece(std::uint32_t index, SceneRecord& record) const {
    Pieces line = pieces(index);
    return line.next(record);
}

// A block without a recorded statement starts at its own block_open, hence the check of the kind
// before the row is returned.
const StatementKind* SceneTree::statement_of(std::uint32_t index) const {
    if (nodes_[index].kind != NodeKind::block) return nullptr;
    SceneRecord record;
    read_record(records_, nodes_[index].first, record);
    return record.kind == TreeRecord::statement ? record.statement : nullptr;
}

// Works as statement_of does, but for head lines: the declaration record was pending when the
// line's node was made.
const DeclarationKind* SceneTree::declaration_of(std::uint32_t index) const {
    if (!is_line(index, LineKind::declaration_head)) return nullptr;
    SceneRecord record;
    read_record(records_, nodes_[index].first, record);
    return record.kind == TreeRecord::declaration ? record.declaration : nullptr;
}

}  // namespace zem
