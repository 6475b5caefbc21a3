/*
 * Writes the body of a light source from one fixed sequence of values, in which the light type and
 * the area flag decide whether optional groups are present. Each read moves the input on, so a
 * group read or skipped wrongly shifts every value after it. The looks_like children come last and
 * lead back into the object list walk.
 */
#include "decoders/objects/light_source.h"

#include "decoders/objects/keyword_table.h"
#include "decoders/objects/object_section.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

// Indexed by light type minus 2.
constexpr Token LightTypeTable[] = {kw_spotlight, kw_shadowless, kw_cylinder};
constexpr Word first_typed_light = spotlight_light;

// Flags and the area flag count only when they are exactly 1.
constexpr Word flag_set = 1;

bool is_aimed(Word light_type) { return light_type == spotlight_light || light_type == cylindrical_light; }

}  // namespace

Token light_type_keyword(Word light_type) {
    // Types 0 and 1 leave here, before the subtraction could go below zero. Type 4 gives index 2
    // and so kw_cylinder; type 5 gives index 3, past the table, and so no_keyword.
    if (light_type < first_typed_light) return no_keyword;
    return keyword_at(LightTypeTable, light_type - first_typed_light);
}

void decode_light_source(const ChunkHeader& object) {
    emit_comment(read_string());
    const Word light_type = read_word();
    emit_value_line(read_dvector());
    decode_colour();
    end_line();
    if (light_type != point_light) {
        emit_bare_keyword(light_type_keyword(light_type));
        end_line();
    }
    // Types 2 and 4 alone store these values. A shadowless light goes straight on to the area
    // flag, which would otherwise be read as part of a vector.
    if (is_aimed(light_type)) {
        emit_vector_line(kw_point_at, read_dvector());
        emit_float_line(kw_tightness, read_double());
        emit_float_line(kw_radius, read_double());
        emit_float_line(kw_falloff, read_double());
    }
    const Word area_flag = read_word();
    // Two vectors and two Words are stored only behind a flag of exactly 1; with a flag of 2 the
    // next value is already the fade distance.
    if (area_flag == flag_set) {
        emit_keyword_line(kw_area_light);
        emit_vector(read_dvector());
        emit_separator();
        end_line();
        emit_vector(read_dvector());
        emit_separator();
        end_line();
        emit_int(read_word());
        emit_separator();
        end_line();
        emit_int(read_word());
        end_line();
    }
    emit_float_line(kw_fade_distance, read_double());
    emit_float_line(kw_fade_power, read_double());
    emit_float_line(kw_atmospheric_attenuation, read_double());
    emit_float_line(kw_atmosphere, read_double());
    emit_int_line(kw_adaptive, read_word());
    // The Word is consumed even when no keyword is written, which keeps the track flag after it in
    // place.
    if (read_word() == flag_set) emit_keyword_line(kw_jitter);
    if (read_word() == flag_set) emit_keyword_line(kw_track);
    decode_looks_like(object);
}

void decode_looks_like(const ChunkHeader& object) {
    walk_children(object, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case kw_looks_like:
            open_block(kw_looks_like);
            decode_object_section(child);
            close_block();
            break;
        default: break;
        }
    });
}

}  // namespace zem
