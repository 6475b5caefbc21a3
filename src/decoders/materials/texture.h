// The seven texture kinds. Each decoder writes the whole text of a texture
// declaration: it is handed the declaration chunk, opened, with the input
// right after the declared name (for a layer, after the layer's name).
//
// A texture holds no pigment, normal, finish or halo of its own: it names
// declared ones through reference chunks. Textures built from textures name
// declared textures too, but for the layered texture, whose layers are
// simple textures held inline.
#pragma once

#include "walk/chunk.h"

namespace zem {

// References to a pigment, normal, finish and halo, any number of each.
void decode_simple_texture(const ChunkHeader& texture);
// One texture block per layer; writes nothing of its own.
void decode_layered_texture(const ChunkHeader& texture);
// An image map over texture references.
void decode_material_map_texture(const ChunkHeader& texture);
// Texture references and pattern modifiers.
void decode_checker_texture(const ChunkHeader& texture);
// Brick size and mortar chunks, texture references and pattern modifiers.
void decode_brick_texture(const ChunkHeader& texture);
// Texture references and pattern modifiers.
void decode_hexagon_texture(const ChunkHeader& texture);
// A pattern and a texture map over declared textures, named in the leading
// values.
void decode_pattern_texture(const ChunkHeader& texture);

}  // namespace zem
