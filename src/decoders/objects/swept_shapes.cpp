/*
 * Writes four shapes around one shared routine: each decoder writes the name comment and its own
 * leading values, decode_point_list reads the counted points that follow, and
 * decode_object_modifiers carries on from there.
 */
#include "decoders/objects/swept_shapes.h"

#include "decoders/objects/keyword_table.h"
#include "decoders/objects/modifiers.h"
#include "emit/emit.h"

namespace zem {

namespace {

constexpr Token SplineTypeTable[] = {kw_linear_spline, kw_quadratic_spline, kw_cubic_spline};
constexpr Token SweepTypeTable[] = {kw_linear_sweep, kw_conic_sweep};

}  // namespace

Token spline_type_keyword(Word spline_type) { return keyword_at(SplineTypeTable, spline_type); }

Token sweep_type_keyword(Word sweep_type) { return keyword_at(SweepTypeTable, sweep_type); }

void decode_point_list() {
    const Word count = read_word();
    emit_int(count);
    emit_separator();
    end_line();
    // A separator follows each point but the last, and a line ends after each second one: three
    // points give a line of two and a line of one. With a count of zero the loop is skipped, so
    // count - 1u is not evaluated and cannot wrap.
    for (unsigned i = 0; i < count; ++i) {
        emit_uv(read_dvector_uv());
        if (i != count - 1u) emit_separator();
        if (i % 2 == 1) end_line();
    }
    end_line();
}

void decode_lathe(const ChunkHeader& object) {
    emit_comment(read_string());
    emit_keyword_line(spline_type_keyword(read_word()));
    decode_point_list();
    decode_object_modifiers(object);
}

void decode_sor(const ChunkHeader& object) {
    emit_comment(read_string());
    decode_point_list();
    decode_object_modifiers(object);
}

void decode_prism(const ChunkHeader& object) {
    emit_comment(read_string());
    emit_keyword_line(spline_type_keyword(read_word()));
    emit_keyword_line(sweep_type_keyword(read_word()));
    emit_float(read_double());
    emit_separator();
    emit_float(read_double());
    emit_separator();
    end_line();
    decode_point_list();
    decode_object_modifiers(object);
}

void decode_polygon(const ChunkHeader& object) {
    emit_comment(read_string());
    decode_point_list();
    decode_object_modifiers(object);
}

}  // namespace zem
