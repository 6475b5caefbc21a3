// The Material Section: the scene's named textures, pigments, normals,
// finishes and halos. Every declaration chunk holds the declared name, a
// String, and then the body of its kind; it becomes one declaration
// statement, in file order.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Writes the declarations of the section, just opened.
void decode_material_section(const ChunkHeader& section);

// The body decoder of one declaration kind: the declaration chunk, the
// input right after the declared name.
using DeclarationBodyDecoder = void (*)(const ChunkHeader& declaration);

// One declaration, in whichever section it stands: reads the name, writes
// the statement head and hands the chunk to the body decoder, whose own
// closing brace ends the statement.
void decode_declaration(const ChunkHeader& declaration, DeclarationBodyDecoder decode_body);

}  // namespace zem
