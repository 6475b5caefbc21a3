// The six normal kinds. Each decoder writes one whole normal block of a
// normal declaration (in the Material or the Camera Section): it is handed
// the declaration chunk, opened, with the input right after the declared
// name.
//
// After the name come the kind's leading values, for some kinds children
// read by position (references to declared normals, map values), and then
// any number of pattern modifier chunks. Every normal ends its lines with
// its bump_size.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Bump size and a pattern.
void decode_simple_normal(const ChunkHeader& normal);
// Bump size and a variant word; two references for variant 1.
void decode_checker_normal(const ChunkHeader& normal);
// Variant word, brick size and mortar; two references for variant 1. The
// bump size is not stored: the scene language's default depth is written.
void decode_brick_normal(const ChunkHeader& normal);
// Bump size and a variant word; three references for variant 1.
void decode_hexagon_normal(const ChunkHeader& normal);
// Bump size and an image map.
void decode_bitmap_normal(const ChunkHeader& normal);
// Bump size, a pattern and a map kind: a normal map, a slope map or none.
void decode_pattern_normal(const ChunkHeader& normal);

}  // namespace zem
