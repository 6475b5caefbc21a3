/*
 * Passes each child chunk whose identifier has a declaration kind to decode_declaration, through a
 * parallel walk; other children write nothing. The callback captures nothing.
 */
#include "decoders/materials/material_section.h"

#include "walk/parallel_walk.h"
#include "decoders/materials/declaration_kinds.h"
#include "decoders/shared/statements.h"

namespace zem {

void decode_material_section(const ChunkHeader& section) {
    walk_children_in_parallel(section, [](const ChunkHeader& child) {
        if (const DeclarationKind* kind = find_declaration_kind(child.identifier)) decode_declaration(*kind, child);
    });
}

}  // namespace zem
