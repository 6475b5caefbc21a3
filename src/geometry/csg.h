// Constructive solid geometry on closed triangle meshes: POV-Ray 3.7's
// merge, intersection, difference, inverse, the plane as a half-space,
// and clipped_by.
//
// POV-Ray's union needs nothing here: in the export it stays a group of its
// children, their surfaces kept whole, inner parts and all. The others are
// mesh booleans, n-ary as in POV-Ray:
//
//   merge         the points inside any operand; no surface stays inside
//   intersection  the points inside every operand
//   difference    the points inside the first operand and inside none of
//                 the others
//
// A solid is the inside of a closed mesh, or with `inverted` (POV-Ray's
// `inverse`) everything outside it: an unbounded complement. The operations
// take inverted operands by De Morgan's laws, so that no unbounded set is
// ever meshed:
//
//   A ∩ ¬B = A − B      ¬A ∩ ¬B = ¬(A ∪ B)
//   A ∪ ¬B = ¬(B − A)   ¬A ∪ ¬B = ¬(A ∩ B)
//   A − ¬B = A ∩ B      ¬A − B  = ¬(A ∪ B)
//
// and a result may itself be inverted: its mesh is then the bounded solid
// of which the result is the complement, facing out of that bounded solid
// (a positive signed volume). Its surface is the result's surface seen from
// the other side; boundary() gives it facing out of the result, as a
// renderer draws it.
//
// Every face of a result comes from one face of one operand and keeps that
// face's material; a face cut into pieces keeps it in every piece. The
// normals of a result are the operand's normals interpolated across the
// operand's triangle (turned over where the result uses the face from the
// other side), or the faces' own normals for an operand that has none; the
// points are welded where position and normal agree, so the crease where
// two operands meet stays sharp.
//
// The booleans are CGAL's corefinement (Polygon Mesh Processing) on its
// Surface_mesh. With the default kernel, exact constructions, every
// intersection point is exact until the result is written out as doubles,
// each coordinate rounded once; so a fold of many operands never meets the
// near-misses that rounding between steps makes.
//
// Threads: the functions share nothing and keep no state between calls;
// any number of threads may call them at once, on inputs they do not
// modify.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "geometry/mesh.h"

namespace zem::geometry {

// The inside of a closed, outward-facing mesh that does not cross itself,
// or with `inverted` the outside of it. A mesh without triangles is the
// empty solid (inverted: all of space).
struct Solid {
    Mesh mesh;
    bool inverted = false;
};

// An axis-aligned box. The default one is empty (min above max).
struct Box {
    Vec3 min{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    Vec3 max{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    bool empty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }
};

// The smallest box around the mesh's points (those the triangles use);
// empty for a mesh without triangles.
Box bounding_box(const Mesh& mesh);
// The smallest box around both.
Box united(const Box& a, const Box& b);

// POV-Ray's `plane { normal, distance }`, the half-space of the points p
// with dot(p, normal) < distance, as a closed box (12 triangles, material
// `material`) that is the half-space's part of a region larger than
// `bounds`: one face lies in the plane and the others lie outside `bounds`
// by a margin of a hundredth of its diagonal. Within `bounds` the box is
// the half-space, to the rounding of its corners (exact when the normal is
// along an axis), so a CSG whose bounded operands all lie inside `bounds`
// is exact there: pass the box around the bounded operands that the plane
// cuts (the first one for a difference, all the uninverted ones for an
// intersection). Where the plane misses `bounds`, the box is still a solid
// of the right kind there: all of `bounds` and more, or a box beside it.
// Fails (false, `out` untouched) when the normal is zero or not finite,
// the distance not finite, or `bounds` empty or not finite.
bool half_space(Vec3 normal, double distance, const Box& bounds, Solid& out, std::uint32_t material = 0);

// The surface of a solid facing out of it: the mesh itself, or, when the
// solid is inverted, the mesh with each triangle's winding and each normal
// turned over. Allocates the copy.
Mesh boundary(const Solid& solid);

// The convex hull of the points: a closed mesh of triangles facing out of
// it, without normals; empty where the points span no volume or one is not
// finite.
Mesh convex_hull(std::span<const Vec3> points);

// How intersection points are constructed. Both kernels decide every
// predicate exactly; `exact` also keeps the constructed points exact (as
// lazily evaluated rationals) until the result is written out, `inexact`
// rounds each to doubles as it is made, which is faster but may leave a
// result with near-degenerate slivers that a later operation refuses.
enum class Kernel { exact, inexact };

// The bounds of one call.
struct CsgOptions {
    Kernel kernel = Kernel::exact;
    // Refused above this many triangles in all inputs together.
    std::size_t max_input_triangles = 4'000'000;
    // Stopped when the surfaces of one boolean step cross in more points
    // than this; each point adds a few triangles and some memory, so this
    // bounds the size of the result and the work of cutting faces.
    std::size_t max_intersection_points = 4'000'000;
    // Whether each input is checked whole for faces that cross each other
    // (an O(n log n) search, most of the cost of loading an input and about
    // a fifth of the time of a difference of two 8,000-triangle spheres).
    // Without it only the faces near where the surfaces meet are checked,
    // as the corefinement goes: enough to cut them, but a crossing
    // elsewhere goes unseen and may put a part of the result on the wrong
    // side. For inputs made by the program's own tested tessellators.
    bool check_whole_inputs = true;
    // Whether every operand is loaded and checked, also those that the
    // result cannot depend on: when the boxes of the operands that are
    // intersected have no point in common, the result is empty (or, for a
    // merge of inverted operands, all of space) whatever the others are; an
    // operand that is subtracted outside that common box changes nothing.
    // Without it those are skipped unseen, and one that is broken goes
    // unreported. For inputs made by the program's own tested tessellators.
    bool check_unused_operands = true;
    // Stopped when the clock passes this: checked before each boolean step
    // and every 64 steps of its work (an edge crossed with faces, a face
    // cut, a point found). The checks of the inputs are not watched; they
    // are bounded by max_input_triangles.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Runs task(0), ..., task(count - 1), perhaps at once on other threads,
    // and returns once every one has returned, rethrowing what one threw;
    // empty, the call runs them one by one itself. A boolean loads and checks
    // its operands through it, each on its own (most of the time of a fold
    // of many operands that barely meet).
    std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)> parallel;
};

// The result of a boolean: `solid` when `error` is empty. Otherwise `error`
// is a short reason, such as "operand 2: not closed (it has a hole)",
// for a message on standard error, and `solid` is empty: the caller falls
// back as it sees fit (keeping the first operand, say).
struct CsgResult {
    Solid solid;
    std::string error;

    bool ok() const { return error.empty(); }
};

// The operations, n-ary: merge and intersection of all operands, the
// first operand minus all others. Each operand must be valid as a Solid
// says; the call fails with a reason, and does not crash or hang, when an
// operand has points that are not finite, indices out of range, a
// `materials` or `normals` array of the wrong size, triangles whose
// corners lie on one line (a triangle with two corners at one point is
// dropped, being no part of the surface), edges shared by more than two
// triangles, a hole, faces that cross each other or face inward; when the
// result would not be a manifold surface (solids that touch along an edge
// or at a point); when a limit of `options` is reached; or when CGAL
// reports a failure. No operands is a failure; one is that operand,
// checked and rewritten (welded, without dropped triangles).
//
// Each allocates its result.
CsgResult merge(std::span<const Solid> operands, const CsgOptions& options = {});
CsgResult intersection(std::span<const Solid> operands, const CsgOptions& options = {});
CsgResult difference(std::span<const Solid> operands, const CsgOptions& options = {});

// The result of clip(): `surface` when `error` is empty.
struct ClipResult {
    Mesh surface;
    std::string error;

    bool ok() const { return error.empty(); }
};

// POV-Ray's clipped_by: the part of `surface` inside `solid` (outside the
// mesh when the solid is inverted), left open where it is cut. `surface`
// may be open (a disc, a patch) or closed, must not cross itself and must
// face one way along every edge; `solid` must be valid as for the
// booleans. Faces keep their materials and orientation, normals are
// interpolated as for the booleans. Parts of the surface that lie in the
// solid's surface are kept. Fails as the booleans do. Allocates the result.
ClipResult clip(const Mesh& surface, const Solid& solid, const CsgOptions& options = {});

}  // namespace zem::geometry
