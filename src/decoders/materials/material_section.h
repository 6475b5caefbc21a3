// The Material Section: the scene's named textures, pigments, normals,
// finishes and halos. Every declaration chunk holds the declared name, a
// String, and then the body of its kind; it becomes one declaration
// statement, in file order.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Writes the declarations of the section, just opened.
void decode_material_section(const ChunkHeader& section);

}  // namespace zem
