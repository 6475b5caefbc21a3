// The Environment Section: what surrounds the objects (background, sky
// sphere, fog, atmosphere, rainbows) and the pigments the sky sphere refers
// to by name. Each element chunk starts with its name, written as a comment
// line, and becomes a block of the same keyword.
#pragma once

#include "walk/chunk.h"

namespace zem {

void decode_environment_section(const ChunkHeader& section);

// The bodies of the element blocks, between their braces.
void decode_atmosphere(const ChunkHeader& element);
void decode_fog(const ChunkHeader& element);
void decode_rainbow(const ChunkHeader& element);
// Its pigment references first, then its modifiers, each in file order,
// whatever their order in the file.
void decode_sky_sphere(const ChunkHeader& sky_sphere);

}  // namespace zem
