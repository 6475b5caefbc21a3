// References by name from one material to declared ones: a reference chunk
// holds the declared name and any number of matrix children, and is written
// inside a block of the referred kind (texture, pigment, normal, halo).
#pragma once

#include "walk/chunk.h"
#include "format/tokens.h"

namespace zem {

// The block `kind { NAME matrices }` of one reference chunk, just opened.
void decode_reference_block(Token kind, const ChunkHeader& reference);

// The same for the next child of owner, read by position: the chunk after
// the owner's leading values (or after the previous child read by
// position), whatever its identifier.
void decode_reference_by_position(Token kind, const ChunkHeader& owner);

// A map over declared materials (pigment_map, normal_map): a count Word in
// the leading values, then for each entry two children of owner read by
// position, a map value chunk holding a Double and a reference chunk. No
// block is written for a count of 0.
void decode_reference_map(Token map_kind, const ChunkHeader& owner);

}  // namespace zem
