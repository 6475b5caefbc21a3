#include "decoders/materials/reference.h"

#include "walk/readers.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

void decode_reference_block(Token kind, const ChunkHeader& reference) {
    open_block(kind);
    decode_named_reference(reference);
    close_block();
}

void decode_reference_by_position(Token kind, const ChunkHeader& owner) {
    read_child_by_position(owner, [kind](const ChunkHeader& reference) { decode_reference_block(kind, reference); });
}

// An entry spans at least two lines: the name line of the reference ends
// its first, the closing bracket stands on the last.
void decode_reference_map(Token map_kind, const ChunkHeader& owner) {
    const Word count = read_word();
    if (count == 0) return;
    open_block(map_kind);
    for (Word entry = 0; entry < count; ++entry) {
        double value = 0;
        read_child_by_position(owner, [&value](const ChunkHeader&) { value = read_double(); });
        open_map_entry(value);
        read_child_by_position(owner, [](const ChunkHeader& reference) { decode_named_reference(reference); });
        close_map_entry();
    }
    close_block();
}

}  // namespace zem
