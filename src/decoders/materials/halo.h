// The halo: three keyword Words, a fixed record of numbers, a colour map and
// an optional turbulence group, all read as leading values. Nothing after
// them is read.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Writes the whole halo block of a halo declaration, the input right after
// the declared name.
void decode_halo(const ChunkHeader& halo);

// A Word holding a keyword token, written as that keyword's line.
void decode_halo_keyword();
// The same, but HALO_NO_HALO_ZEM_TOKEN stands for no keyword: an empty line.
void decode_halo_keyword_or_none();

}  // namespace zem
