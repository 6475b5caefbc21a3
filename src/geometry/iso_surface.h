// Iso-surfaces: the mesh of the solid {p : field(p) < 0} inside a box, for
// the shapes that are given by a function of space rather than by a closed
// form (a blob, a quadric, a polynomial surface, a julia fractal).
//
// The method is marching tetrahedra over a regular grid of cubes, each cube
// cut into the six tetrahedra around its main diagonal. Neighbouring cubes
// cut their shared faces the same way, so the triangles of every
// tetrahedron meet those of its neighbours edge to edge: the mesh is closed
// and faces out of the solid by construction, whatever the field does. The
// point on each grid edge where the sign changes is found by bisection of
// the field along the edge (not by linear interpolation), so every point of
// the mesh lies on the surface within a thousandth of a cell.
//
// The solid is closed at the box's walls: the field used is
// max(field, signed distance to the box), whose zero set follows the walls
// where the solid reaches them. The walls lie in the middle of a cell's
// width from the nearest samples, so each wall point is found on the wall
// exactly and the wall faces are flat.
//
// Work is cut into slabs of a few layers of cubes along z, made on threads
// at once and joined in their order: the mesh is the same, bit for bit, on
// any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "geometry/csg.h"
#include "geometry/mesh.h"

namespace zem::geometry {

// A scalar field: negative inside the solid, positive outside. A value that
// is NaN counts as outside. `gradient`, when given, is the field's gradient
// (pointing out of the solid), used for the normals; else the normals come
// from central differences of `value`. Both are called from several
// threads at once and must not change shared state.
struct IsoField {
    std::function<double(Vec3)> value;
    std::function<Vec3(Vec3)> gradient;
    // The cost of one call of `value`, relative to a few arithmetic
    // operations (a polynomial of 100 terms: about 100). The grid is made
    // coarser where cells times cost would pass iso_work_budget, which
    // bounds the time a costly field takes.
    double cost = 1;
};

// The largest grid, in cubes, and the largest work (cubes times the
// field's cost) the mesher takes on; past either it coarsens the grid and
// says so in IsoMesh::coarsened.
inline constexpr std::uint64_t iso_max_cells = std::uint64_t{1} << 24;
inline constexpr double iso_work_budget = 4e8;

// Materials of the mesh's triangles: the field's surface, and the faces
// that close the solid at the box's walls.
inline constexpr std::uint32_t iso_surface_material = 0;
inline constexpr std::uint32_t iso_wall_material = 1;

struct IsoMesh {
    // Closed (is_closed) and facing out, its normals of length 1; its
    // triangles' materials are iso_surface_material or iso_wall_material.
    // The wall faces have the wall's normal, their points repeated (the
    // same positions) apart from the surface's. Empty when the solid misses
    // the box, or on an error.
    Mesh mesh;
    // Why there is no mesh: a box or an error that is not finite or of no
    // size. Empty when the mesh was made.
    std::string error;
    // Whether the grid was made coarser than max_error asked (iso_max_cells
    // or iso_work_budget), and the cube's edge it used.
    bool coarsened = false;
    double cell = 0;
};

// The mesh of {p in box : field.value(p) < 0}, within about max_error of
// the surface. The cubes' edge is first four, then twice max_error: such a
// mesh is kept where it is not empty, meets no wall, and the middle of
// each face lies within max_error / 2 of the surface (|field| / |gradient|
// there). Else the edge is max_error, which bounds the distance from the
// mesh to the surface by max_error where the surface is smooth at that
// scale (a chord across a cube of a surface whose radius of curvature is r
// strays at most 3 max_error² / (8 r) from it). Where the surface meets a
// wall, the faces across the crease cut its corner by up to about a cube's
// width, so a mesh that reaches a wall is made again of cubes half as
// large. Detail of the field smaller than a cube of the pass kept (a thin
// neck, a small bubble) may be lost.
//
// `walls`: exact, for a solid whose walls are its surface; cut_later, for
// a mesh that the caller cuts inside the box (the box then holds what it
// cuts with a margin), whose creases at the walls need not be exact: the
// cubes are not halved for them, and the faces within a few cubes of a
// wall do not count in the test of the coarser passes.
// `threads`: how many threads make slabs, the calling one among them; 0
// for one per core.
// Allocates the mesh; keeps no state.
enum class IsoWalls { exact, cut_later };
IsoMesh iso_surface(const IsoField& field, const Box& box, double max_error, unsigned threads = 0,
                    IsoWalls walls = IsoWalls::exact);

}  // namespace zem::geometry
