// Patterns and pattern modifiers, shared by textures, pigments and normals.
//
// A pattern keyword is a Word among its owner's leading values: the keyword
// token of one of 26 patterns, five of which (agate, gradient, quilted,
// spiral1, spiral2) are followed at once by values of their own. Any other
// Word is no pattern: it is followed by nothing and writes nothing.
//
// A pattern modifier chunk (PATTERN_MOD_ZEM_TOKEN) is a child of its owner;
// its own children carry frequency, phase, wave type and the three warps.
// Neither decoder writes braces around its lines: they land in the block
// the owner has opened.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Reads the pattern keyword and the pattern's values at the current input
// position and writes the pattern's lines.
void decode_pattern_type();

// Writes the modifier lines and warp blocks of one pattern modifier chunk,
// just opened, in the order of its children.
void decode_pattern_modifiers(const ChunkHeader& modifiers);

}  // namespace zem
