/*
 * Decodes the byte stream of scene records, one record per call. read_record takes the kind byte
 * at the offset, then reads exactly the payload that RecordBytes wrote for that kind, so the two
 * must change together. Each helper moves the shared offset past what it read, and the returned
 * offset starts the next call. Nothing checks for the end of the buffer: a call needs a whole
 * record at the offset.
 */
#include "emit/scene_records.h"

namespace zem {

namespace {

// Copied bytewise because a payload may start at an odd offset, where a direct load of T could be
// misaligned.
template <class T>
T take(std::string_view records, std::size_t& at) {
    T value;
    std::memcpy(&value, records.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

void take_doubles(std::string_view records, std::size_t& at, SceneRecord& record, int count) {
    const auto past_end = static_cast<std::uint8_t>(records[at++]);
    for (int i = 0; i < count; ++i) {
        // A set bit means that no bytes were stored. With a mask of 2, a vector takes 1 + 16 bytes
        // and its second value becomes the all-ones pattern.
        std::uint64_t bits = past_end_double_bits;
        if ((past_end & 1u << i) == 0) bits = take<std::uint64_t>(records, at);
        std::memcpy(&record.values[i], &bits, sizeof bits);
    }
    record.count = count;
}

}  // namespace

std::size_t read_record(std::string_view records, std::size_t at, SceneRecord& record) {
    const auto kind = static_cast<std::uint8_t>(records[at++]);
    // Tested before the switch, as these bytes carry their value in themselves: 0x8A less 0x80 is
    // 10, block_open.
    if (kind >= static_cast<std::uint8_t>(RecordKind::markup_record)) {
        record.kind = RecordKind::markup;
        record.markup = static_cast<Markup>(kind - static_cast<std::uint8_t>(RecordKind::markup_record));
        return at;
    }
    record.kind = static_cast<RecordKind>(kind);
    switch (record.kind) {
    case RecordKind::keyword:
    case RecordKind::bare_keyword: record.token = take<Token>(records, at); break;
    case RecordKind::flag:
        record.token = take<Token>(records, at);
        record.mask = take<Word>(records, at);
        break;
    case RecordKind::number: take_doubles(records, at, record, 1); break;
    case RecordKind::integer: record.integer = take<std::int16_t>(records, at); break;
    case RecordKind::vector: take_doubles(records, at, record, 3); break;
    case RecordKind::uv: take_doubles(records, at, record, 2); break;
    case RecordKind::vector4: take_doubles(records, at, record, 4); break;
    case RecordKind::colour: take_doubles(records, at, record, 5); break;
    case RecordKind::matrix_row:
        record.row = take<std::uint8_t>(records, at);
        take_doubles(records, at, record, 3);
        break;
    case RecordKind::comment:
    case RecordKind::identifier:
    case RecordKind::quoted: {
        const std::size_t size = take<std::uint8_t>(records, at);
        // A view into the records, not a copy: it lasts only as long as their buffer.
        record.text = records.substr(at, size);
        at += size;
        break;
    }
    case RecordKind::markup:
    case RecordKind::markup_record: break;
    case RecordKind::section: record.section = take<SceneSection>(records, at); break;
    case RecordKind::statement: record.statement = take<const StatementKind*>(records, at); break;
    case RecordKind::declaration: record.declaration = take<const DeclarationKind*>(records, at); break;
    case RecordKind::declaration_end: break;
    }
    return at;
}

}  // namespace zem
