// The even-odd region of plane loops, triangulated: what POV-Ray's polygon
// and a prism's caps fill. Built on CGAL's constrained Delaunay
// triangulation (with exact predicates; crossing loops get their crossing
// points inserted), kept to one translation unit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/tessellate.h"

namespace zem::geometry::detail {

struct EvenOddRegion {
    // The triangulation's points: every distinct input point, and the
    // points where loops cross. An input point keeps its coordinates bit
    // for bit.
    std::vector<Vec2> points;
    // The triangles of the region, counter-clockwise in (x, y), as indices
    // into points.
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // The region's boundary: edges between a triangle of the region and
    // one outside it, each directed so that the region lies on its left.
    struct Edge {
        std::uint32_t from = 0, to = 0;
        // The input segment the edge lies on whole, as the index of its
        // first point in the loops laid end to end, and whether the edge
        // runs the segment's way; -1 when the edge is a part of one.
        std::int64_t segment = -1;
        bool forward = true;
    };
    std::vector<Edge> boundary;
};

// Fills `loops` even-odd: a point lies in the region where it lies inside
// an odd number of loops, counting a loop that winds twice twice. Each loop
// is closed from its last point back to its first; repeated consecutive
// points are skipped. Allocates the result.
EvenOddRegion even_odd_region(std::span<const std::vector<Vec2>> loops);

}  // namespace zem::geometry::detail
