/*
 * Turns a finish record into its block by reading one value and writing its line at once, so the
 * order of the statements is the order of the values in the file. The record has no tags or flags:
 * moving, adding or dropping one read would shift every value after it.
 */
#include "decoders/materials/finish.h"

#include "walk/readers.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

void decode_colour_line(Token keyword) { emit_colour_line(keyword, read_colour()); }

}  // namespace

void decode_finish(const ChunkHeader&) {
    open_block(kw_finish);
    decode_colour_line(kw_ambient);
    emit_float_line(kw_brilliance, read_double());
    emit_float_line(kw_diffuse, read_double());
    decode_colour_line(kw_reflection);
    emit_float_line(kw_refraction, read_double());
    emit_float_line(kw_ior, read_double());
    emit_float_line(kw_phong, read_double());
    emit_float_line(kw_phong_size, read_double());
    emit_float_line(kw_specular, read_double());
    emit_float_line(kw_roughness, read_double());
    emit_float_line(kw_metallic, read_double());
    emit_float_line(kw_caustics, read_double());
    emit_float_line(kw_crand, read_double());
    // The irid values lie between crand and fade_distance in the record, so the nested block has
    // to be opened and closed here.
    open_block(kw_irid);
    emit_float(read_double());  // the amount, on a line of its own
    end_line();
    emit_float_line(kw_thickness, read_double());
    emit_vector_line(kw_turbulence, read_dvector());
    close_block();
    emit_float_line(kw_fade_distance, read_double());
    emit_float_line(kw_fade_power, read_double());
    close_block();
}

}  // namespace zem
