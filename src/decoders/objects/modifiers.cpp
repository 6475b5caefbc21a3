/*
 * Dispatches an object's modifier children by identifier; bounding and clipping lists go back
 * through decode_object_section, so objects inside them can carry modifiers and lists in turn.
 */
#include "decoders/objects/modifiers.h"

#include "decoders/objects/object_section.h"
#include "format/object_flags.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

// A bounding or clipping list: a block around complete object statements.
void decode_object_list_block(const ChunkHeader& list) {
    // The list's identifier is itself the keyword token, so it names the block directly.
    open_block(list.identifier);
    decode_object_section(list);
    close_block();
}

}  // namespace

void decode_object_modifiers(const ChunkHeader& object) {
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_bounded_by:
        case kw_clipped_by: decode_object_list_block(child); break;
        case kw_matrix: emit_matrix(read_matrix()); break;
        case TEXTUREREF_ZEM_TOKEN:
            open_block(kw_texture);
            decode_named_reference(child);
            close_block();
            break;
        case FLAGS_ZEM_TOKEN: emit_object_flags(read_word()); break;
        default: break;
        }
    });
}

void emit_object_flags(Word flags) {
    // The table sets the line order; two matching bits give two lines, and a zero Word gives none.
    for (const ObjectFlag& flag : object_flag_table)
        if ((flags & flag.mask) != 0) emit_flag_line(flag);
}

}  // namespace zem
