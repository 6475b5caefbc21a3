// The pieces the tessellators share: curves as chains of sampled points
// with their normals, the product surface of a profile and a section, and
// the guards on tolerance and counts.
//
// A product surface is S(s, t) = (m_r(s) c_x(t), m_y(s), m_r(s) c_z(t)):
// a profile m in the half plane (r ≥ 0, y) and a section c in the x-z
// plane, scaled by the profile's radius. A surface of revolution has the
// unit circle as its section, a prism's wall the prism's curves and a
// profile of r = 1 (or r = y, conic), a superellipsoid two superellipses.
// With both curves replaced by chains of chords, the mesh is the product
// of the chains: each pair of chords makes a planar trapezoid (its two
// section edges are parallel), so the mesh lies within
//     max|m_r| · section error + max|c| · profile error
// of the surface, and the trapezoids of consecutive chords share their
// edges exactly.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "geometry/mesh.h"

namespace zem::geometry::detail {

// A point of a plane curve, (a, b), and the curve's unit normal there.
// For a profile (a, b) is (radius, height); for a section (x, z).
struct CurvePoint {
    double a = 0, b = 0;
    double na = 0, nb = 0;
};

// A smooth stretch of a curve: its normals vary continuously along it.
// Consecutive runs meet at a crease: the last point of one and the first
// of the next have the same position and their own normals.
using Run = std::vector<CurvePoint>;
using Chain = std::vector<Run>;

// The point of the product surface at profile point m and section point c.
inline Vec3 product_point(const CurvePoint& m, const CurvePoint& c) {
    return {m.a * c.a + 0.0, m.b + 0.0, m.a * c.b + 0.0};
}

// Orientation: a profile runs counter-clockwise in the (r, y) half plane
// around the solid (up its outer side), a section counter-clockwise in the
// (x, z) plane (x first), each normal being the chord direction turned
// clockwise. The product then faces out.
//
// Appends to `mesh` the product of every profile run with every section
// run. Triangles whose corners coincide (a row at r = 0, where the surface
// meets the axis, or a chord of no length) are left out, so a profile that
// starts or ends on the axis closes there in a fan. `flip` reverses every
// triangle, for a caller that then maps the points by a reflection.
void append_product(Mesh& mesh, const Chain& profile, const Chain& section, bool flip = false);

// The number of triangles append_product makes at most.
std::size_t product_triangles(const Chain& profile, const Chain& section);

// The number of points of a chain, past its first: its chords.
std::size_t chord_count(const Chain& chain);

// The unit circle as a section of k chords, one smooth run whose last point
// repeats its first bit for bit.
Chain circle_section(int k);

// The smallest k (at least `min_k`, at most max_circle_segments) for which a
// k-gon inscribed in a circle of `radius` stays within `max_error` of it:
// radius (1 - cos(π/k)) ≤ max_error.
int circle_segments(double radius, double max_error, int min_k = 3);

// The tolerance a tessellator works to: max_error, raised to the floor
// min_relative_error · size when it is below it, not positive or NaN.
double working_error(double max_error, double size);

// Whether every value is finite.
inline bool finite(double v) { return std::isfinite(v); }
inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// +0.0 in place of -0.0, so that points that are equal compare equal bit
// for bit whatever sign their zeros came with.
inline double unsigned_zero(double v) { return v + 0.0; }
inline Vec3 unsigned_zero(Vec3 v) { return {v.x + 0.0, v.y + 0.0, v.z + 0.0}; }

// The unit vector (a, b); (0, 0) stays (0, 0).
inline void normalize2(double& a, double& b) {
    const double l = std::hypot(a, b);
    if (l > 0) {
        a /= l;
        b /= l;
    }
}

// An orthonormal, right-handed frame whose second axis is `axis` (made of
// length 1): local (x, y, z) maps to origin + x·u + y·axis + z·w.
struct Frame {
    Vec3 origin, u, axis, w;
    Frame(Vec3 origin, Vec3 axis);
    Vec3 point(Vec3 local) const { return unsigned_zero(origin + local.x * u + local.y * axis + local.z * w); }
    Vec3 direction(Vec3 local) const { return normalized(local.x * u + local.y * axis + local.z * w); }
    // Maps every point and normal of `mesh`.
    void apply(Mesh& mesh) const;
};

}  // namespace zem::geometry::detail
