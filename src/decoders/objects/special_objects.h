// Object kinds whose values are more than a fixed run of vectors: the
// bicubic patch, the height field, the julia fractal and text.
#pragma once

#include "walk/chunk.h"
#include "walk/readers.h"

namespace zem {

// The julia function whose keyword is followed by two exponents.
inline constexpr Word julia_function_pwr = 14;

// The keyword of a julia algebra (0 or 1) or function (0 to 17); no_keyword
// for an index outside.
Token julia_algebra_keyword(Word algebra);
Token julia_function_keyword(Word function);

void decode_bicubic_patch(const ChunkHeader& object);
void decode_height_field(const ChunkHeader& object);
void decode_julia_fractal(const ChunkHeader& object);
void decode_text(const ChunkHeader& object);

}  // namespace zem
