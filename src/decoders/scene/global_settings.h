// The Global Section: the scene's global settings as one fixed record of
// leading values, 160 bytes, every field always present. Children of the
// section are not read.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Writes the body of the global_settings block, radiosity block included;
// the Povray section walk writes the block's frame around it.
void decode_global_settings(const ChunkHeader& section);

}  // namespace zem
