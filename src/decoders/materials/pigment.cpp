#include "decoders/materials/pigment.h"

#include "walk/readers.h"
#include "decoders/materials/image_map.h"
#include "decoders/materials/pattern.h"
#include "decoders/materials/reference.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

// Variant words of the checker, brick and hexagon pigments.
constexpr Word colours_follow = 0;
constexpr Word references_follow = 1;
// Of the bitmap pigment.
constexpr Word image_map_follows = 0;
// Of the pattern pigment.
constexpr Word colour_map_follows = 0;
constexpr Word pigment_map_follows = 1;
constexpr Word pattern_alone = 3;

// Colours one after the other, each but the last ending its line in a comma.
void decode_colour_list(int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) emit_separator_line_end();
        decode_colour();
    }
    end_line();
}

// References to declared pigments, read by position.
void decode_pigment_references(int count, const ChunkHeader& pigment) {
    for (int i = 0; i < count; ++i) decode_reference_by_position(kw_pigment, pigment);
}

// The children after the leading values and the children read by position:
// every pigment kind takes pattern modifier chunks there, in file order.
void decode_pigment_modifiers(const ChunkHeader& pigment) {
    walk_children(pigment, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case PATTERN_MOD_ZEM_TOKEN: decode_pattern_modifiers(child); break;
        default: break;
        }
    });
}

}  // namespace

void decode_colour_map() {
    const Word count = read_word();
    if (count == 0) return;
    open_block(kw_color_map);
    for (Word entry = 0; entry < count; ++entry) {
        const double value = read_double();
        open_map_entry(value);
        decode_colour();
        close_map_entry();
    }
    close_block();
}

void decode_simple_pigment(const ChunkHeader& pigment) {
    open_block(kw_pigment);
    decode_colour();
    end_line();
    decode_pigment_modifiers(pigment);
    close_block();
}

void decode_checker_pigment(const ChunkHeader& pigment) {
    open_block(kw_pigment);
    const Word variant = read_word();
    if (variant == colours_follow) {
        emit_keyword_line(kw_checker);
        decode_colour_list(2);
    } else if (variant == references_follow) {
        emit_keyword_line(kw_checker);
        decode_pigment_references(2, pigment);
    }
    decode_pigment_modifiers(pigment);
    close_block();
}

// The brick size and mortar precede the colours or references in the file
// and follow them in the text.
void decode_brick_pigment(const ChunkHeader& pigment) {
    open_block(kw_pigment);
    const Word variant = read_word();
    if (variant == colours_follow || variant == references_follow) {
        emit_keyword_line(kw_brick);
        const DVector brick_size = read_dvector();
        const double mortar = read_double();
        if (variant == colours_follow) {
            decode_colour_list(2);
        } else {
            decode_pigment_references(2, pigment);
        }
        emit_vector_line(kw_brick_size, brick_size);
        emit_float_line(kw_mortar, mortar);
    }
    decode_pigment_modifiers(pigment);
    close_block();
}

void decode_hexagon_pigment(const ChunkHeader& pigment) {
    open_block(kw_pigment);
    const Word variant = read_word();
    if (variant == colours_follow) {
        emit_keyword_line(kw_hexagon);
        decode_colour_list(3);
    } else if (variant == references_follow) {
        emit_keyword_line(kw_hexagon);
        decode_pigment_references(3, pigment);
    }
    decode_pigment_modifiers(pigment);
    close_block();
}

void decode_bitmap_pigment(const ChunkHeader& pigment) {
    open_block(kw_pigment);
    const Word variant = read_word();
    if (variant == image_map_follows) {
        open_block(kw_image_map);
        decode_image_map_settings();
        close_block();
    }
    decode_pigment_modifiers(pigment);
    close_block();
}

void decode_pattern_pigment(const ChunkHeader& pigment) {
    open_block(kw_pigment);
    const Word variant = read_word();
    if (variant == colour_map_follows) {
        decode_pattern_type();
        decode_colour_map();
    } else if (variant == pigment_map_follows) {
        decode_pattern_type();
        decode_reference_map(kw_pigment_map, pigment);
    } else if (variant == pattern_alone) {
        decode_pattern_type();
    }
    decode_pigment_modifiers(pigment);
    close_block();
}

}  // namespace zem
