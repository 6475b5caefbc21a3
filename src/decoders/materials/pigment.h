// The six pigment kinds. Each decoder writes one whole pigment block of a
// pigment declaration: it is handed the declaration chunk, opened, with the
// input right after the declared name.
//
// After the name come the kind's leading values, for some kinds and variants
// children read by position (references to declared pigments, map values),
// and then any number of pattern modifier chunks. The checker, brick,
// hexagon, bitmap and pattern kinds begin with a variant word that selects
// the layout of the rest; a variant the kind does not know leaves the block
// with nothing but its modifiers.
#pragma once

#include "walk/chunk.h"

namespace zem {

// A colour.
void decode_simple_pigment(const ChunkHeader& pigment);
// Two colours, or two references.
void decode_checker_pigment(const ChunkHeader& pigment);
// Brick size and mortar, then two colours or two references.
void decode_brick_pigment(const ChunkHeader& pigment);
// Three colours, or three references.
void decode_hexagon_pigment(const ChunkHeader& pigment);
// An image map.
void decode_bitmap_pigment(const ChunkHeader& pigment);
// A pattern with a colour map, a pigment map or nothing more.
void decode_pattern_pigment(const ChunkHeader& pigment);

// A count Word, then that many entries of a value Double and a colour: a
// color_map block of one line per entry, none for a count of 0.
void decode_colour_map();

}  // namespace zem
