#include "decoders/scene/environment.h"

#include "walk/input.h"
#include "walk/readers.h"
#include "decoders/materials/material_section.h"
#include "decoders/materials/pigment.h"
#include "decoders/objects/modifiers.h"
#include "decoders/objects/object_section.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

void decode_background(const ChunkHeader&) {
    emit_comment(read_string());
    decode_colour();
    emit("\n");
}

}  // namespace

void decode_environment_section(const ChunkHeader& section) {
    walk_children(section, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_atmosphere: decode_statement(kw_atmosphere, child, decode_atmosphere); break;
        case kw_background: decode_statement(kw_background, child, decode_background); break;
        case kw_fog: decode_statement(kw_fog, child, decode_fog); break;
        case kw_rainbow: decode_statement(kw_rainbow, child, decode_rainbow); break;
        case kw_sky_sphere: decode_statement(kw_sky_sphere, child, decode_sky_sphere); break;
        case SIMPLEPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_simple_pigment); break;
        case CHECKERPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_checker_pigment); break;
        case BRICKPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_brick_pigment); break;
        case HEXAGONPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_hexagon_pigment); break;
        case BITMAPPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_bitmap_pigment); break;
        case PATTERNPIGMENT_ZEM_TOKEN: decode_declaration(child, decode_pattern_pigment); break;
        default: break;
        }
    });
}

void decode_atmosphere(const ChunkHeader&) {
    emit_comment(read_string());
    emit_int_line(kw_type, read_word());
    emit_float_line(kw_distance, read_double());
    emit_int_line(kw_samples, read_word());
    emit_float_line(kw_scattering, read_double());
    emit_int_line(kw_aa_level, read_word());
    emit_float_line(kw_aa_threshold, read_double());
    emit_float_line(kw_jitter, read_double());
    emit_float_line(kw_eccentricity, read_double());
    decode_colour();
    emit("\n");
}

void decode_fog(const ChunkHeader&) {
    emit_comment(read_string());
    decode_colour();
    emit("\n");
    emit_float_line(kw_distance, read_double());
    emit_int_line(kw_fog_type, read_word());
    emit_float_line(kw_fog_alt, read_double());
    emit_float_line(kw_fog_offset, read_double());
    emit_float_line(kw_turb_depth, read_double());
    const Word has_turbulence = read_word();
    if (has_turbulence != 0) {
        emit_vector_line(kw_turbulence, read_dvector());
        emit_int_line(kw_octaves, read_word());
        emit_float_line(kw_omega, read_double());
        emit_float_line(kw_lambda, read_double());
    }
    emit_vector_line(kw_up, read_dvector());
}

void decode_rainbow(const ChunkHeader&) {
    emit_comment(read_string());
    emit_vector_line(kw_direction, read_dvector());
    emit_float_line(kw_angle, read_double());
    emit_float_line(kw_distance, read_double());
    emit_float_line(kw_jitter, read_double());
    emit_float_line(kw_width, read_double());
    emit_vector_line(kw_up, read_dvector());
    emit_float_line(kw_falloff_angle, read_double());
    emit_float_line(kw_arc_angle, read_double());
    decode_colour_map();
}

void decode_sky_sphere(const ChunkHeader& sky_sphere) {
    emit_comment(read_string());
    // Two walks over the same children: the pigment references, then the
    // modifiers.
    const std::uint64_t first_child = input_position();
    walk_children(sky_sphere, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case PIGMENTREF_ZEM_TOKEN:
            open_block(kw_pigment);
            decode_named_reference(child);
            close_block();
            break;
        default: break;
        }
    });
    seek_input(first_child);
    decode_object_modifiers(sky_sphere);
}

}  // namespace zem
