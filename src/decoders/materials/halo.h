// The halo: three keyword Words, a fixed record of numbers, a colour map and
// an optional turbulence group, all read as leading values. Nothing after
// them is read.
#pragma once

#include "emit/kinds.h"
#include "walk/chunk.h"

namespace zem {

// Writes the whole halo block of a halo declaration, the input right after
// the declared name.
void decode_halo(const ChunkHeader& halo);

// A Word holding a keyword token, written as that keyword's line, which
// stands for the halo's kind or mapping.
void decode_halo_keyword(LineRole role);
// The same, but HALO_NO_HALO_ZEM_TOKEN stands for no keyword: an empty line.
void decode_halo_keyword_or_none(LineRole role);

}  // namespace zem
