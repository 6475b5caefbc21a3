// Plane outlines made of line segments and quadratic and cubic Bézier
// pieces (a font's glyphs), flattened into chords, and the even-odd region
// of closed outlines extruded into a solid.
//
// Plain data: points in and out, no state; the functions that return a
// Mesh allocate it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/mesh.h"
#include "geometry/tessellate.h"

namespace zem::geometry {

// The chords of the quadratic Bézier from `from` (already in `loop`, not
// added again) through the control point `control` to `to`, appended to
// `loop` up to and with `to`: as few equal steps of the parameter as keep
// every chord within max_error of the curve (the second derivative bound
// |from - 2 control + to| h² / 4 over a step h), at most `most_chords`.
// A max_error that is not above 0 or not finite gives most_chords.
void flatten_quadratic(std::vector<Vec2>& loop, Vec2 control, Vec2 to, double max_error, int most_chords);

// The same for the cubic Bézier from the last point of `loop` through two
// control points: the bound 3 max(|p0 - 2 p1 + p2|, |p1 - 2 p2 + p3|) h² / 4.
void flatten_cubic(std::vector<Vec2>& loop, Vec2 control1, Vec2 control2, Vec2 to, double max_error, int most_chords);

// The even-odd region of `loops` in the plane (x, y) (each closed from its
// last point to its first, as detail::even_odd_region reads them) swept
// along z from z0 to z1 (z0 < z1): a cap at each height and a wall on each
// edge of the region's boundary, each face with its own flat normal.
// Closed and facing out, unless outlines cross (then four walls meet at
// the edge above a crossing, as a prism's do). Points that are not finite,
// heights that are not finite or not in order, or a region of no area,
// give an empty mesh. Exact: the region's triangulation adds no error.
Mesh extruded_region(std::span<const std::vector<Vec2>> loops, double z0, double z1);

}  // namespace zem::geometry
