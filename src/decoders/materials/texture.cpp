/*
 * Turns an opened texture chunk into scene text by taking its leading values off the input in
 * stored order and then walking its children. Each walk sends a child through a switch on its
 * identifier: reference chunks become nested blocks, pattern modifier chunks go to the pattern
 * decoder, and an identifier without a case writes nothing. The read calls take no chunk and share
 * one input position, so their order has to match the file, while the pairing of open_block and
 * close_block gives the nesting of the text. Checker and hexagon share one body, and a layered
 * texture runs the simple decoder per layer.
 */
#include "decoders/materials/texture.h"

#include "walk/readers.h"
#include "decoders/materials/image_map.h"
#include "decoders/materials/pattern.h"
#include "decoders/materials/reference.h"
#include "emit/emit.h"

namespace zem {

namespace {

// A finish reference holds its name alone; whatever follows is not read.
void decode_finish_reference() {
    open_block(kw_finish);
    emit_name_line(read_string());
    close_block();
}

// The checker and hexagon textures: a tiling of declared textures.
void decode_tiled_texture(Token tiling, const ChunkHeader& texture) {
    open_block(kw_texture);
    emit_keyword_line(tiling);
    walk_children(texture, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case TEXTUREREF_ZEM_TOKEN: decode_reference_block(kw_texture, child); break;
        case PATTERN_MOD_ZEM_TOKEN: decode_pattern_modifiers(child); break;
        default: break;
        }
    });
    close_block();
}

// A count Word, then that many entries of a value Double and a texture name
// String: a texture_map block of one line per entry, none for a count of 0.
void decode_texture_map() {
    const Word count = read_word();
    // The count is consumed before this return, so an empty map leaves neither unread values nor a
    // pair of empty braces behind.
    if (count == 0) return;
    open_block(kw_texture_map);
    for (Word entry = 0; entry < count; ++entry) {
        const double value = read_double();
        const String name = read_string();
        open_map_entry(value);
        emit_identifier(name);
        close_map_entry();
    }
    close_block();
}

}  // namespace

void decode_simple_texture(const ChunkHeader& texture) {
    open_block(kw_texture);
    walk_children(texture, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case PIGMENTREF_ZEM_TOKEN: decode_reference_block(kw_pigment, child); break;
        case NORMALREF_ZEM_TOKEN: decode_reference_block(kw_normal, child); break;
        case FINISHREF_ZEM_TOKEN: decode_finish_reference(); break;
        case HALOREF_ZEM_TOKEN: decode_reference_block(kw_halo, child); break;
        default: break;
        }
    });
    close_block();
}

void decode_layered_texture(const ChunkHeader& texture) {
    walk_children(texture, [](const ChunkHeader& child) {
        switch (child.identifier) {
        // A layer chunk begins with a name that decode_simple_texture does not read, so the name
        // has to come off the input before the call.
        case SIMPLETEXTURE_ZEM_TOKEN:
            read_string();  // the layer's name, which the scene language has no place for
            decode_simple_texture(child);
            break;
        default: break;
        }
    });
}

void decode_material_map_texture(const ChunkHeader& texture) {
    open_block(kw_texture);
    open_block(kw_material_map);
    decode_image_map_settings();
    walk_children(texture, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case TEXTUREREF_ZEM_TOKEN: decode_reference_block(kw_texture, child); break;
        default: break;
        }
    });
    close_block();
    close_block();
}

void decode_checker_texture(const ChunkHeader& texture) { decode_tiled_texture(kw_checker, texture); }

void decode_brick_texture(const ChunkHeader& texture) {
    open_block(kw_texture);
    emit_keyword_line(kw_brick);
    walk_children(texture, [](const ChunkHeader& child) {
        switch (child.identifier) {
        // Brick size and mortar chunks carry their keyword token as identifier, so one constant
        // both selects the case and names the line.
        case kw_brick_size: emit_vector_line(kw_brick_size, read_dvector()); break;
        case kw_mortar: emit_float_line(kw_mortar, read_double()); break;
        case TEXTUREREF_ZEM_TOKEN: decode_reference_block(kw_texture, child); break;
        case PATTERN_MOD_ZEM_TOKEN: decode_pattern_modifiers(child); break;
        default: break;
        }
    });
    close_block();
}

void decode_hexagon_texture(const ChunkHeader& texture) { decode_tiled_texture(kw_hexagon, texture); }

void decode_pattern_texture(const ChunkHeader& texture) {
    open_block(kw_texture);
    // The pattern type and the map are leading values, read in this order ahead of the children;
    // swapping the calls would misread both.
    decode_pattern_type();
    decode_texture_map();
    walk_children(texture, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case PATTERN_MOD_ZEM_TOKEN: decode_pattern_modifiers(child); break;
        default: break;
        }
    });
    close_block();
}

}  // namespace zem
