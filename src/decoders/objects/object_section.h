// Object lists and the CSG objects. An object list is any chunk whose
// children are object chunks: the Object Section itself, and nested in it
// the groups of CSG objects, bounded_by, clipped_by and looks_like. An
// object chunk's identifier is the keyword token of its kind; its first
// value is the object's name, written as a comment line.
#pragma once

#include "walk/chunk.h"
#include "format/tokens.h"

namespace zem {

// Writes every object of the list as a complete statement, in file order:
// the kind's keyword line, "{", the body from the kind's decoder, "}".
// Children that are not one of the object kinds (object_kinds.h) are
// skipped.
void decode_object_section(const ChunkHeader& list);

// The body of a union, intersection, difference or merge: the name, then
// its GROUP children (object lists) and GROUPMOD children (its own
// modifiers), in file order.
void decode_csg(const ChunkHeader& object);

}  // namespace zem
