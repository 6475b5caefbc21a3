#include "decoders/objects/modifiers.h"

#include "decoders/objects/object_section.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

struct ObjectFlag {
    Word mask;
    Token keyword;
};

// The meaningful bits of the flag Word, in the order their keywords are
// written, which is not the order of the bits.
constexpr ObjectFlag ObjectFlagTable[] = {
    {0x0008, kw_smooth},   {0x0400, kw_hierarchy}, {0x0040, kw_sturm}, {0x0800, kw_hollow},
    {0x0004, kw_inverse},  {0x0001, kw_no_shadow}, {0x0002, kw_open},
};

// A bounding or clipping list: a block around complete object statements.
void decode_object_list_block(const ChunkHeader& list) {
    open_block(list.identifier);
    decode_object_section(list);
    close_block();
}

}  // namespace

void decode_object_modifiers(const ChunkHeader& object) {
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_bounded_by: decode_object_list_block(child); break;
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
    for (const ObjectFlag& flag : ObjectFlagTable)
        if ((flags & flag.mask) != 0) emit_keyword_line(flag.keyword);
}

}  // namespace zem
