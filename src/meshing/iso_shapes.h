// The shapes given by a field rather than a closed form, POV-Ray's blob,
// quadric, poly (cubic and quartic are polys of order 3 and 4) and julia
// fractal, as
// meshes of their fields (geometry/iso_surface.h) in the object's frame.
//
// A blob, an ellipsoid and a julia fractal bound themselves. Another quadric, or a poly,
// reaches as far as its field does, often to infinity: build.cpp gives it
// a region (its clip's box, its bounds' box, what it meets in CSG, or as
// far as the horizon), and the faces of the mesh on that region's walls
// are not the shape's.
#pragma once

#include <optional>
#include <string>

#include "geometry/csg.h"
#include "geometry/iso_surface.h"
#include "model/scene.h"

namespace zem::meshing {

// Whether the shape is one of these kinds.
bool is_iso_kind(const model::Shape& shape);

// Why the object makes no field, in a few words (a poly of order 36, a
// blob whose threshold is not above 0); empty when it makes one.
std::string iso_refusal(const model::Object& object);

// The box around the object's solid where the shape bounds itself (a blob,
// an ellipsoid), with a margin; nothing where it does not, or is empty.
std::optional<geometry::Box> own_region(const model::Object& object);

// The box grown on every side by a small part of its diagonal (more for a
// coarse tolerance), so that the walls of a mesh made inside it at that
// tolerance, and the faces across their creases, lie outside the box and a
// clip by it cuts the mesh cleanly.
geometry::Box with_margin(const geometry::Box& box, double tolerance);

// The mesh of the object's field inside `region` (in its own frame),
// within `tolerance` times the region's diagonal, on `threads` threads (0:
// one per core); `walls_cut` where the region's walls are not the
// shape's and what the mesh shows is cut inside the region (iso_surface.h's
// IsoWalls::cut_later). Blob components of no size and the like are left
// out as POV-Ray leaves them out.
geometry::IsoMesh iso_mesh(const model::Object& object, const geometry::Box& region, double tolerance, unsigned threads,
                           bool walls_cut);

}  // namespace zem::meshing
