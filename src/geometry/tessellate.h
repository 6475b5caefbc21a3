// Tessellators: one function per POV-Ray 3.7 shape, from the shape's own
// parameters (in its own coordinates, before any transform) to a Mesh.
//
// Every function allocates the Mesh it returns and keeps no state.
//
// Tolerance. `max_error` is the largest distance allowed between the mesh
// and the true surface, both ways (every point of the mesh lies within it
// of the surface and every point of the surface within it of the mesh), in
// the shape's units. The triangle count follows from it: each curve is cut
// into chords whose distance from the curve is bounded by a sound formula
// (a circle's sagitta, a polynomial's second derivative, the triangle that
// a convex arc's end tangents make with its chord), so the mesh is as
// coarse as the bound allows and no coarser.
//
// The guards, the same for every function:
//   - a NaN or infinite parameter, or a size that leaves no surface (a
//     radius of 0, a box with no thickness), gives an empty mesh;
//   - `max_error` that is 0, negative, NaN or smaller than
//     `min_relative_error` times the shape's size is raised to that floor;
//     one larger than the shape gives its coarsest mesh;
//   - a circle is cut into at most `max_circle_segments` chords and a
//     curve piece into at most `max_curve_segments`; when the counts the
//     tolerance asks for would make more than `max_triangles` triangles,
//     the tolerance is relaxed until they do not, so the mesh is then as
//     fine as the budget allows and its error larger than asked. A shape
//     of many points (a lathe of 65535, say) keeps at least one chord per
//     piece and three per circle, so its mesh grows with its points past
//     the budget, never with the tolerance.
//
// Orientation and normals. Triangles run counter-clockwise seen from
// outside in a right-handed reading of the coordinates (mesh.h), so a
// closed mesh has a positive signed volume. Normals are of length 1 and
// are the exact surface's normals at each point; points on a crease (a
// cylinder's rim, a linear lathe's corner) are repeated, bit for bit the
// same position, once per side with that side's normal. Where POV-Ray
// defines a solid, the mesh is closed (is_closed) unless the header comment
// says when it is not.
#pragma once

#include <cstddef>
#include <span>

#include "geometry/mesh.h"

namespace zem::geometry {

// A point of a two-dimensional curve; each shape says which plane.
struct Vec2 {
    double x = 0, y = 0;
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
};

// POV-Ray's spline types for lathe and prism (its bezier spline is not one).
enum class Spline : int { linear = 0, quadratic = 1, cubic = 2 };
// POV-Ray's prism sweeps.
enum class Sweep : int { linear = 0, conic = 1 };

inline constexpr int max_circle_segments = 4096;
inline constexpr int max_curve_segments = 4096;
inline constexpr std::size_t max_triangles = std::size_t{1} << 20;
inline constexpr double min_relative_error = 1e-7;

// A sphere. Error: |radius| (1 - cos(π/k)) for the k chords around and the
// same over the half circle from pole to pole, each at most max_error/2.
// Closed. A negative radius is taken as its size, as POV-Ray does.
Mesh sphere(Vec3 centre, double radius, double max_error);

// The box between two opposite corners, in any order: twelve triangles,
// exact (max_error is not needed and only checked). Closed. A box of no
// thickness along some axis gives an empty mesh.
Mesh box(Vec3 corner1, Vec3 corner2, double max_error);

// A cone, or a frustum, from the disc of base_radius around `base` to the
// disc of cap_radius around `cap`; either radius may be 0 (a point). The
// side is exact along its length; around, the error is the larger radius
// times (1 - cos(π/k)) ≤ max_error. Closed unless `open`, which leaves out
// the end discs (an open cone is a tube, open at its ends, and not closed
// where a radius is not 0). As POV-Ray does, the radius runs linearly
// from base to cap and its size is revolved: a base radius of -1 and a cap
// radius of 1 make two cones meeting at their tips. Both radii 0, or base
// equal to cap, give an empty mesh.
Mesh cone(Vec3 base, double base_radius, Vec3 cap, double cap_radius, bool open, double max_error);

// A cylinder from `base` to `cap`: the cone of equal radii. A negative
// radius is taken as its size.
Mesh cylinder(Vec3 base, Vec3 cap, double radius, bool open, double max_error);

// POV-Ray's torus: the circle of radius `minor` around (major, 0, 0) in
// the x-y plane, revolved about the y axis. Error at most max_error/2 on
// the small circle and at most max_error/2 around. Closed. A minor radius
// larger than the major one (a spindle torus) gives its outer surface, the
// shape POV-Ray shows, which then meets the axis in two points. A major
// radius below 0 or a minor one at or below 0 gives an empty mesh (POV-Ray
// shows nothing for the latter).
Mesh torus(double major, double minor, double max_error);

// A flat annulus around `centre` in the plane through it perpendicular to
// `normal`, between hole_radius (0 for a full disc) and radius, facing
// `normal`. Exact across; around, radius (1 - cos(π/k)) ≤ max_error. Not
// closed: a disc has no inside. A radius at or below hole_radius, or a
// zero normal, gives an empty mesh.
Mesh disc(Vec3 centre, Vec3 normal, double radius, double hole_radius, double max_error);

// One flat triangle, facing the side from which a, b, c run counter-
// clockwise; exact. Not closed. Collinear points give an empty mesh.
Mesh triangle(Vec3 a, Vec3 b, Vec3 c, double max_error);

// A triangle with the given normals at its corners, made of length 1 (a
// zero or non-finite normal is replaced by the face's). Its winding is a, b, c as given,
// or c, b, a when the normals, added up, point to the other side: the
// triangle faces where its normals point. Not closed.
Mesh smooth_triangle(Vec3 a, Vec3 na, Vec3 b, Vec3 nb, Vec3 c, Vec3 nc, double max_error);

// POV-Ray's bicubic patch: the Bezier surface of 16 control points, four
// rows of four (the patch passes through points 0, 3, 12 and 15), cut as
// POV-Ray cuts it into 2^u_steps pieces from row to row by 2^v_steps along
// a row, each two triangles,
// with the surface's own normals at their corners. Steps below 0 count as
// 0, above most_patch_steps as that. Not closed. A point that is not
// finite, or fewer than 16, give an empty mesh; a piece of no area is left
// out.
inline constexpr int most_patch_steps = 8;
Mesh bicubic_patch(std::span<const Vec3> points, int u_steps, int v_steps);

// POV-Ray's polygon in the plane z = 0, from its points (u, v) as (x, y).
// A sub-polygon ends at the point that repeats its first point, and the
// next point starts a new one; the last is closed if its first point is
// not repeated. The region is filled even-odd: a point is inside where a
// ray from it crosses an odd number of edges, so a sub-polygon inside
// another is a hole, one overlapping another cuts their overlap away, and
// a self-crossing outline fills its odd parts. Triangulated by a
// constrained Delaunay triangulation (exact, no error); faces +z. Not
// closed. Fewer than three distinct points, or no area, give an empty mesh.
Mesh polygon(std::span<const Vec2> points, double max_error);

// POV-Ray's superquadric ellipsoid (|x|^(2/e) + |y|^(2/e))^(e/n) + |z|^(2/n)
// = 1, inside the cube [-1, 1]^3: east-west exponent e (the section in
// x-y), north-south exponent n (along z). Both curves are cut adaptively
// until the tangent-triangle bound of each chord is at most max_error/2
// on the section and max_error/(2√2) on the meridian, which bounds the
// surface error by max_error. Closed. An exponent that is not above 0 gives
// an empty mesh; exponents are clamped to [1e-3, 1e3], past which the
// shape no longer changes at the budget's resolution.
Mesh superellipsoid(double e, double n, double max_error);

// POV-Ray's lathe: the curve through `points` (x the radius, y the height)
// revolved about the y axis. Linear: the points joined by segments. Quadratic:
// each segment from points[i] to points[i+1] (i from 1) along the parabola
// through points[i-1], points[i] and points[i+1], so that points[i-1]
// steers the slope at points[i]; the first point only steers. Cubic: Catmull-Rom
// segments from points[i] to points[i+1] (i from 1 to n-3), the first and last
// points only steering. Error: at most max_error/2 along the curve (a
// polynomial's second derivative over each chord) and max_error/2 around.
// As POV-Ray does, a negative radius is revolved as its size (the curve is
// cut where it crosses the axis). The mesh is closed when the curve is
// closed (its last point on its first) or runs from the axis to the axis,
// and does not cross itself; it then faces out of the solid whichever way
// the curve runs. An open curve gives an open surface, facing away from the
// side its curve turns about (the side it would bound if its ends were
// joined). Too few points for the spline (2, 3, 4), an unknown spline type,
// or a non-finite point, give an empty mesh.
Mesh lathe(Spline spline, std::span<const Vec2> points, double max_error);

// POV-Ray's surface of revolution: the radius r at height h (points (r, h))
// given by r² = a cubic in h on each segment from points[i] to points[i+1]
// (i from 1 to n-3), matching r² at both ends and the slopes POV-Ray takes
// from the neighbouring points; the first and last points only steer.
// Discs close the bottom (at points[1]) and the top (at points[n-2]) unless
// `open`. Error: at most max_error/2 along the curve, bounded by the cubic
// that r² minus the chord's r² makes, and max_error/2 around. Closed unless
// open. Where the cubic goes below 0 the surface meets the axis and leaves
// a gap along it, as POV-Ray shows. Fewer than four points, heights that
// do not rise from points[1] to points[n-2], a steering point at the height
// of the point beyond its neighbour (a slope of no width), or a non-finite
// point, give an empty mesh.
Mesh sor(std::span<const Vec2> points, bool open, double max_error);

// POV-Ray's prism: closed curves in the x-z plane (points (x, z)) swept
// along y between height1 and height2. Sub-shapes: linear, a sub-shape ends
// at the point that repeats its first point (the last one is closed if not);
// quadratic, each sub-shape is a steering point, then its points from its
// first to the repeat of its first; cubic, the same followed by one more
// steering point. The splines are the lathe's. A quadratic or cubic sub-shape
// that does not close is left out, as POV-Ray never closes those. Sweep:
// linear keeps the curves' size; conic scales them by y, so the curves lie
// at their size at y = 1 and shrink to the origin at y = 0. The region is
// filled even-odd across all sub-shapes (a constrained Delaunay triangulation
// of the chords); end caps close it unless `open`. Error: the chords are at
// most max_error (over the largest |height| for conic) from the curves.
// Closed unless open; where outlines cross, the even-odd region touches
// itself at a corner and four walls share the edge above it, so is_closed
// (two faces an edge) no longer holds though the mesh still bounds the
// solid without a gap. Equal heights, a conic
// sweep whose heights lie on both sides of 0, an unknown spline or sweep, or
// no closed sub-shape with area give an empty mesh.
Mesh prism(Spline spline, Sweep sweep, double height1, double height2, std::span<const Vec2> points, bool open,
           double max_error);

}  // namespace zem::geometry
