// The simple solids: object kinds whose whole shape is a fixed run of
// numbers after the name (a poly's run is fixed by its order). Each decoder
// writes the name comment, the values text and then the object's modifiers.
#pragma once

#include <cstdint>

#include "walk/chunk.h"
#include "walk/readers.h"

namespace zem {

void decode_box(const ChunkHeader& object);
void decode_cone(const ChunkHeader& object);
void decode_cylinder(const ChunkHeader& object);
void decode_disc(const ChunkHeader& object);
void decode_plane(const ChunkHeader& object);
void decode_poly(const ChunkHeader& object);
void decode_quadric(const ChunkHeader& object);
void decode_sphere(const ChunkHeader& object);
void decode_superellipsoid(const ChunkHeader& object);
void decode_torus(const ChunkHeader& object);
// Triangles stand alone in an object list or inside a mesh; both write the
// same text.
void decode_triangle(const ChunkHeader& object);
void decode_smooth_triangle(const ChunkHeader& object);

// The number of coefficients of a poly of this order, (n+1)(n+2)(n+3)/6:
// cubic in the order, about 4.7e13 for the largest.
constexpr std::uint64_t poly_coefficient_count(Word order) {
    const std::uint64_t n = order;
    return (n + 1) * (n + 2) * (n + 3) / 6;
}

}  // namespace zem
