// The heads of the scene text's statements: a statement is the block of one
// chunk, of a kind from a table of kinds (emit/kinds.h); a declaration is
// its head, "#declare NAME = ", and the body of its kind.
#pragma once

#include <span>

#include "emit/kinds.h"
#include "walk/chunk.h"

namespace zem {

// The block of the chunk: the kind's keyword line, "{", the body that the
// kind's decoder writes for the chunk, "}". Objects, blob components, mesh
// triangles, the camera and environment elements are all written this way.
void decode_statement(const StatementKind& kind, const ChunkHeader& chunk);

// One declaration, in whichever section it stands: reads the name, writes
// the head and hands the chunk to the kind's body decoder.
void decode_declaration(const DeclarationKind& kind, const ChunkHeader& declaration);

// The row of a table whose identifier is this, or null.
template <class Kind>
constexpr const Kind* find_kind(std::span<const Kind> table, Token identifier) {
    for (const Kind& kind : table)
        if (kind.identifier == identifier) return &kind;
    return nullptr;
}

}  // namespace zem
