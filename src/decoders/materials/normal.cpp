#include "decoders/materials/normal.h"

#include "walk/readers.h"
#include "decoders/materials/image_map.h"
#include "decoders/materials/pattern.h"
#include "decoders/materials/reference.h"
#include "emit/emit.h"

namespace zem {

namespace {

// Variant word of the checker, brick and hexagon normals: only this value
// means that references follow.
constexpr Word references_follow = 1;

// Map kinds of the pattern normal.
constexpr Word normal_map_follows = 1;
constexpr Word slope_map_follows = 2;

// The brick normal stores no bump size; it gets the scene language's
// default normal depth.
constexpr double default_bump_size = 0.5;

// References to declared normals, read by position.
void decode_normal_references(int count, const ChunkHeader& normal) {
    for (int i = 0; i < count; ++i) decode_reference_by_position(kw_normal, normal);
}

// A count Word, then that many entries of a value Double and a slope
// DVector_UV: a slope_map block of one line per entry, none for a count of 0.
void decode_slope_map() {
    const Word count = read_word();
    if (count == 0) return;
    open_block(kw_slope_map);
    for (Word entry = 0; entry < count; ++entry) {
        const double value = read_double();
        const DVector_UV slope = read_dvector_uv();
        open_map_entry(value);
        emit_uv(slope);
        close_map_entry();
    }
    close_block();
}

// The children after the leading values and the children read by position:
// every normal kind takes pattern modifier chunks there, in file order.
void decode_normal_modifiers(const ChunkHeader& normal) {
    walk_children(normal, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case PATTERN_MOD_ZEM_TOKEN: decode_pattern_modifiers(child); break;
        default: break;
        }
    });
}

}  // namespace

void decode_simple_normal(const ChunkHeader& normal) {
    open_block(kw_normal);
    const double bump_size = read_double();
    decode_pattern_type();
    emit_float_line(kw_bump_size, bump_size);
    decode_normal_modifiers(normal);
    close_block();
}

void decode_checker_normal(const ChunkHeader& normal) {
    open_block(kw_normal);
    const double bump_size = read_double();
    emit_keyword_line(kw_checker);
    if (read_word() == references_follow) decode_normal_references(2, normal);
    emit_float_line(kw_bump_size, bump_size);
    decode_normal_modifiers(normal);
    close_block();
}

void decode_brick_normal(const ChunkHeader& normal) {
    open_block(kw_normal);
    emit_keyword_line(kw_brick);
    const Word variant = read_word();
    const DVector brick_size = read_dvector();
    const double mortar = read_double();
    if (variant == references_follow) decode_normal_references(2, normal);
    emit_vector_line(kw_brick_size, brick_size);
    emit_float_line(kw_mortar, mortar);
    emit_float_line(kw_bump_size, default_bump_size);
    decode_normal_modifiers(normal);
    close_block();
}

void decode_hexagon_normal(const ChunkHeader& normal) {
    open_block(kw_normal);
    const double bump_size = read_double();
    emit_keyword_line(kw_hexagon);
    if (read_word() == references_follow) decode_normal_references(3, normal);
    emit_float_line(kw_bump_size, bump_size);
    decode_normal_modifiers(normal);
    close_block();
}

void decode_bitmap_normal(const ChunkHeader& normal) {
    open_block(kw_normal);
    const double bump_size = read_double();
    open_block(kw_image_map);
    decode_image_map_settings();
    close_block();
    emit_float_line(kw_bump_size, bump_size);
    decode_normal_modifiers(normal);
    close_block();
}

void decode_pattern_normal(const ChunkHeader& normal) {
    open_block(kw_normal);
    const double bump_size = read_double();
    decode_pattern_type();
    const Word map_kind = read_word();
    if (map_kind == normal_map_follows) {
        decode_reference_map(kw_normal_map, normal);
    } else if (map_kind == slope_map_follows) {
        decode_slope_map();
    }
    emit_float_line(kw_bump_size, bump_size);
    decode_normal_modifiers(normal);
    close_block();
}

}  // namespace zem
