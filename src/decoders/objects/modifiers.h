// The modifiers that objects carry after their own values: bounding and
// clipping lists, matrices, a texture by reference and the flag Word.
#pragma once

#include "walk/chunk.h"
#include "walk/readers.h"

namespace zem {

// Walks the remaining children of object and writes each modifier in file
// order; children of other kinds are skipped.
void decode_object_modifiers(const ChunkHeader& object);

// One keyword line per set flag bit, in the fixed order smooth, hierarchy,
// sturm, hollow, inverse, no_shadow, open. Bits without meaning write
// nothing.
void emit_object_flags(Word flags);

}  // namespace zem
