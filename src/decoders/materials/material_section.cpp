#include "decoders/materials/material_section.h"

#include "walk/parallel_walk.h"
#include "walk/readers.h"
#include "decoders/materials/finish.h"
#include "decoders/materials/halo.h"
#include "decoders/materials/normal.h"
#include "decoders/materials/pigment.h"
#include "decoders/materials/texture.h"
#include "emit/emit.h"

namespace zem {

void decode_declaration(const ChunkHeader& declaration, DeclarationBodyDecoder decode_body) {
    emit_declaration_head(read_string());
    decode_body(declaration);
}

void decode_material_section(const ChunkHeader& section) {
    walk_children_in_parallel(section, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case SIMPLETEXTURE_ZEM_TOKEN: decode_declaration(child, decode_simple_texture); break;
        case LAYEREDTEXTURE_ZEM_TOKEN: decode_declaration(child, decode_layered_texture); break;
        case MATERIAL_MAPTEXTURE_ZEM_TOKEN: decode_declaration(child, decode_material_map_texture); break;
        case CHECKERTEXTURE_ZEM_TOKEN: decode_declaration(child, decode_checker_texture); break;
        case BRICKTEXTURE_ZEM_TOKEN: decode_declaration(child, decode_brick_texture); break;
        case HEXAGONTEXTURE_ZEM_TOKEN: decode_declaration(child, decode_hexagon_texture); break;
        case PATTERNTEXTURE_ZEM_TOKEN: decode_declaration(child, decode_pattern_texture); break;
        case SIMPLEPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_simple_pigment); break;
        case CHECKERPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_checker_pigment); break;
        case BRICKPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_brick_pigment); break;
        case HEXAGONPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_hexagon_pigment); break;
        case BITMAPPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_bitmap_pigment); break;
        case PATTERNPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_pattern_pigment); break;
        case SIMPLENORMAL_ZEM_TOKEN: decode_declaration(child, decode_simple_normal); break;
        case CHECKERNORMAL_ZEM_TOKEN: decode_declaration(child, decode_checker_normal); break;
        case BRICKNORMAL_ZEM_TOKEN: decode_declaration(child, decode_brick_normal); break;
        case HEXAGONNORMAL_ZEM_TOKEN: decode_declaration(child, decode_hexagon_normal); break;
        case BITMAPNORMAL_ZEM_TOKEN: decode_declaration(child, decode_bitmap_normal); break;
        case PATTERNNORMAL_ZEM_TOKEN: decode_declaration(child, decode_pattern_normal); break;
        case SIMPLEFINISH_ZEM_TOKEN: decode_declaration(child, decode_finish); break;
        case SIMPLEHALO_ZEM_TOKEN: decode_declaration(child, decode_halo); break;
        default: break;
        }
    });
}

}  // namespace zem
