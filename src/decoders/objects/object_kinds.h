// The object kinds: every kind of statement that an object list, a blob or
// a mesh holds, one row each. The walks of those lists decode a child by
// its row, the emitter hands the row on with the statement, and the
// POV-Ray 3.7 profile reads from it the flags the kind takes and the
// members it holds. A new object kind is a new row here and its decoder.
#pragma once

#include <span>

#include "emit/kinds.h"

namespace zem {

// The 27 kinds of an object list, whose identifiers are their keywords.
extern const std::span<const StatementKind> object_kinds;
// The components of a blob, and the triangles of a mesh.
extern const std::span<const StatementKind> blob_component_kinds;
extern const std::span<const StatementKind> mesh_triangle_kinds;

// The object kind of a chunk in an object list, or null.
const StatementKind* find_object_kind(Token identifier);

}  // namespace zem
