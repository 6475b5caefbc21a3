/*
 * Reads one fixed record from front to back and writes a line for each setting in use. Optional
 * settings are still read when they are not written, which keeps the later fields in step.
 */
#include "decoders/scene/global_settings.h"

#include "walk/readers.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

void decode_global_settings(const ChunkHeader&) {
    emit_keyword(kw_irid_wavelength);
    decode_colour();
    end_line();
    const Word gamma_present = read_word();
    const double assumed_gamma = read_double();  // stored also when absent
    if (gamma_present != 0) emit_float_line(kw_assumed_gamma, assumed_gamma);
    emit_int_line(kw_max_trace_level, read_word());
    emit_int_line(kw_max_intersections, read_word());
    emit_float_line(kw_adc_bailout, read_double());
    const Word number_of_waves = read_word();
    // Zero means that the setting is left out of the text.
    if (number_of_waves != 0) emit_int_line(kw_number_of_waves, number_of_waves);
    emit_keyword(kw_ambient_light);
    decode_colour();
    end_line();
    if (read_word() != 0) emit_keyword_line(kw_hf_gray_16);

    // The fields so far take 106 of the record's 160 bytes, with 2 for a Word and 40 for a colour;
    // the nine radiosity fields take the other 54.
    open_block(kw_radiosity);
    emit_float_line(kw_brightness, read_double());
    emit_int_line(kw_count, read_word());
    emit_float_line(kw_distance_maximum, read_double());
    emit_float_line(kw_error_bound, read_double());
    emit_float_line(kw_gray_threshold, read_double());
    emit_float_line(kw_low_error_factor, read_double());
    emit_float_line(kw_minimum_reuse, read_double());
    emit_int_line(kw_nearest_count, read_word());
    emit_int_line(kw_recursion_limit, read_word());
    close_block();
}

}  // namespace zem
