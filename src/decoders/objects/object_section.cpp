/*
 * Decodes object lists by looking up each child's kind, and CSG bodies by feeding their groups
 * back into the list decoder, so nesting in the file becomes recursion here.
 */
#include "decoders/objects/object_section.h"

#include "walk/parallel_walk.h"
#include "walk/readers.h"
#include "decoders/objects/modifiers.h"
#include "decoders/objects/object_kinds.h"
#include "decoders/shared/statements.h"
#include "emit/emit.h"

namespace zem {

void decode_object_section(const ChunkHeader& list) {
    walk_children_in_parallel(list, [](const ChunkHeader& child) {
        if (const StatementKind* kind = find_object_kind(child.identifier)) decode_statement(*kind, child);
    });
}

void decode_csg(const ChunkHeader& object) {
    emit_comment(read_string());
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        // The group's objects sit between the member calls, while GROUPMOD modifiers apply to the
        // whole and stay outside them.
        case GROUP_ZEM_TOKEN:
            open_members();
            decode_object_section(child);
            close_members();
            break;
        case GROUPMOD_ZEM_TOKEN: decode_object_modifiers(child); break;
        default: break;
        }
    });
}

}  // namespace zem
