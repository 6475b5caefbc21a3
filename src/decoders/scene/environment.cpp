/*
 * Writes the environment section by looking each child up first among the element kinds and then
 * among the pigment declarations, skipping a child that is neither. Atmosphere, background, fog
 * and rainbow consist of leading values alone, so their decoders ignore the chunk argument and
 * just read in stored order. The sky sphere is built from children instead and needs its chunk for
 * two passes over them.
 */
#include "decoders/scene/environment.h"

#include "walk/input.h"
#include "walk/readers.h"
#include "decoders/materials/declaration_kinds.h"
#include "decoders/shared/statements.h"
#include "decoders/materials/pigment.h"
#include "decoders/objects/modifiers.h"
#include "decoders/objects/object_section.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

// The unnamed parameter keeps the signature that a kind row expects of its decoder.
void decode_background(const ChunkHeader&) {
    emit_comment(read_string());
    decode_colour();
    end_line();
}

constexpr StatementRole element = StatementRole::scene_element;

// The environment's elements; the section holds pigment declarations too.
constexpr StatementKind environment_kinds[] = {
    {kw_atmosphere, kw_atmosphere, decode_atmosphere, element},
    {kw_background, kw_background, decode_background, element},
    {kw_fog, kw_fog, decode_fog, element},
    {kw_rainbow, kw_rainbow, decode_rainbow, element},
    {kw_sky_sphere, kw_sky_sphere, decode_sky_sphere, element},
};

}  // namespace

void decode_environment_section(const ChunkHeader& section) {
    walk_children(section, [](const ChunkHeader& child) {
        // The element table is tried first; the second lookup accepts declarations of the pigment
        // kind alone, so other declarations found here write nothing.
        if (const StatementKind* kind = find_kind<StatementKind>(environment_kinds, child.identifier)) {
            decode_statement(*kind, child);
        } else if (const DeclarationKind* pigment = find_declaration_kind(child.identifier, kw_pigment)) {
            decode_declaration(*pigment, child);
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
    // The colour is the last stored value, and decode_colour leaves its line open for the end_line
    // that follows.
    decode_colour();
    end_line();
}

void decode_fog(const ChunkHeader&) {
    emit_comment(read_string());
    decode_colour();
    end_line();
    emit_float_line(kw_distance, read_double());
    emit_int_line(kw_fog_type, read_word());
    emit_float_line(kw_fog_alt, read_double());
    emit_float_line(kw_fog_offset, read_double());
    emit_float_line(kw_turb_depth, read_double());
    // This Word decides what is stored next. When it is nonzero, a vector, a Word and two Doubles
    // follow; when it is 0, the up vector comes at once, so the four reads must stay inside the
    // test.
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
    // The map is read from where the arc angle ends, so it has to remain the last call.
    decode_colour_map();
}

void decode_sky_sphere(const ChunkHeader& sky_sphere) {
    emit_comment(read_string());
    // The pigment references first, then the modifiers, whatever their order.
    walk_children_twice(
        sky_sphere,
        [](const ChunkHeader& child) {
            // This pass leaves modifiers alone, and the second pass skips pigment references in
            // turn, because decode_object_modifiers has no case for them.
            switch (child.identifier) {
            case PIGMENTREF_ZEM_TOKEN:
                open_block(kw_pigment);
                decode_named_reference(child);
                close_block();
                break;
            default: break;
            }
        },
        [&] { decode_object_modifiers(sky_sphere); });
}

}  // namespace zem
