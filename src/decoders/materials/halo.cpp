/*
 * Turns a halo record into a halo block, writing each value as soon as it is read. The values
 * carry no tags, so the order of the calls in decode_halo is the file layout, and moving one would
 * misread all that follow.
 */
#include "decoders/materials/halo.h"

#include "walk/readers.h"
#include "decoders/materials/pigment.h"
#include "emit/emit.h"

namespace zem {

void decode_halo_keyword(LineRole role) { emit_keyword_line(read_word(), role); }

void decode_halo_keyword_or_none(LineRole role) {
    const Word keyword = read_word();
    // The line is begun and ended even without a keyword, so that its role still has a line.
    begin_line(LineKind::keyword_line, role);
    if (keyword != HALO_NO_HALO_ZEM_TOKEN) emit_keyword(keyword);
    end_line();
}

void decode_halo(const ChunkHeader&) {
    open_block(kw_halo);
    decode_halo_keyword(LineRole::halo_kind);
    decode_halo_keyword_or_none(LineRole::halo_type);
    decode_halo_keyword(LineRole::halo_mapping);
    emit_float_line(kw_samples, read_double());
    emit_int_line(kw_aa_level, read_word());
    emit_float_line(kw_aa_threshold, read_double());
    emit_float_line(kw_jitter, read_double());
    emit_int_line(kw_dust_type, read_word());
    emit_float_line(kw_max_value, read_double());
    emit_float_line(kw_exponent, read_double());
    emit_float_line(kw_eccentricity, read_double());
    decode_colour_map();
    // The turbulence group is in the file only when its flag is set.
    if (read_word() != 0) {
        // These values take 42 bytes; with a flag of 0, frequency comes directly after the flag.
        emit_vector_line(kw_turbulence, read_dvector());
        emit_int_line(kw_octaves, read_word());
        emit_float_line(kw_omega, read_double());
        emit_float_line(kw_lambda, read_double());
    }
    emit_float_line(kw_frequency, read_double());
    emit_float_line(kw_phase, read_double());
    close_block();
}

}  // namespace zem
