// Light sources: stored in the object list like any object, but with values
// of their own, chosen by the light type and the area flag, and no
// modifiers. Their only children are looks_like object lists.
#pragma once

#include "walk/chunk.h"
#include "walk/readers.h"

namespace zem {

// Light types as stored. A point light writes no type line.
inline constexpr Word point_light = 1;
inline constexpr Word spotlight_light = 2;
inline constexpr Word shadowless_light = 3;
inline constexpr Word cylindrical_light = 4;

// The keyword of a light type other than a point light; no_keyword for a
// type without one (0, or above 4).
Token light_type_keyword(Word light_type);

void decode_light_source(const ChunkHeader& object);

// The light source's looks_like children, each a block of complete object
// statements; every other child is skipped.
void decode_looks_like(const ChunkHeader& object);

}  // namespace zem
