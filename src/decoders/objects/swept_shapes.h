// Shapes built from a list of 2-D points: lathe, sor, prism and polygon.
// All four store and write the points alike; lathe and prism add a spline
// type, prism a sweep type and two heights.
#pragma once

#include "walk/chunk.h"
#include "walk/readers.h"

namespace zem {

// The keyword of a spline type (0 to 2) or a sweep type (0 or 1); no_keyword
// for a type outside.
Token spline_type_keyword(Word spline_type);
Token sweep_type_keyword(Word sweep_type);

// A Word count, then that many points; written two to a line.
void decode_point_list();

void decode_lathe(const ChunkHeader& object);
void decode_sor(const ChunkHeader& object);
void decode_prism(const ChunkHeader& object);
void decode_polygon(const ChunkHeader& object);

}  // namespace zem
