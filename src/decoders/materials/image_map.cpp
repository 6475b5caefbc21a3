/*
 * Reads an image file reference and three Words in file order; a once Word of 0 is consumed but
 * writes no line.
 */
#include "decoders/materials/image_map.h"

#include "walk/readers.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

void decode_image_map_settings() {
    decode_image_file_reference();
    if (read_word() != 0) emit_keyword_line(kw_once);
    emit_int_line(kw_interpolate, read_word());
    emit_int_line(kw_map_type, read_word());
}

}  // namespace zem
