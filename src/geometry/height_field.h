// A height field as a mesh: a grid of heights over the unit square, as
// POV-Ray draws one.
//
// Grid point (column c, row r) of a grid `columns` wide and `rows` high
// lies at x = c / (columns - 1), z = 1 - r / (rows - 1) (row 0 at z = 1),
// y = value / max. Each cell is cut into two triangles along the diagonal
// from its point (c, r) to its point (c + 1, r + 1); both face up (+y).
// The surface has no walls and no bottom: it is open.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/mesh.h"

namespace zem::geometry {

struct HeightGrid {
    std::uint32_t columns = 0, rows = 0;
    std::vector<std::uint16_t> values;  // row by row, row 0 first
    double max = 255;                   // the value of height 1
};

struct HeightFieldOptions {
    // Normals averaged over the triangles around each grid point (shared
    // points); else each triangle flat, its points its own.
    bool smooth = false;
    // The parts below this height are left out, cut exactly at it.
    double water_level = 0;
    // At most this many triangles, before the cut at the water level: a
    // larger grid is sampled down to every `stride`th column and row (its
    // last column and row kept), the smallest stride that fits.
    std::uint64_t most_triangles = std::uint64_t{1} << 20;
};

struct HeightFieldMesh {
    Mesh mesh;                 // empty for a grid of fewer than 2 columns or rows
    std::uint32_t stride = 1;  // 1 where every grid point is a point of the mesh
};

// The solid that POV-Ray takes a height field for inside CSG: what lies
// between the surface and the ground (or the water level above it), closed
// by walls along the surface's outline and a bottom beneath it. The bottom
// lies `depth` below the ground or the water, so that where the surface
// touches them the solid keeps a sheet that thin, and no face of it lies
// on another. `surface` is a smooth height_field mesh (its points shared)
// at `water_level`; the result is closed where `surface` is a manifold.
Mesh height_field_solid(const Mesh& surface, double water_level, double depth);

// Allocates the mesh: at most most_triangles triangles (and as many again
// where the water level cuts cells), 3 points each where flat.
HeightFieldMesh height_field(const HeightGrid& grid, const HeightFieldOptions& options);

}  // namespace zem::geometry
