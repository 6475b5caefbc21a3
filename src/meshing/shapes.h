// One object's shape as a mesh in its own frame: the tessellator of its kind
// at a distance bound relative to its size.
#pragma once

#include <optional>

#include "geometry/mesh.h"
#include "model/scene.h"

namespace zem::meshing {

// Whether the kind of the shape is made into a mesh: the finite shapes
// with closed forms here, and the others in build.cpp (the plane, the
// height field from its picture, the text from its font, the shapes of a
// field: iso_shapes.h); not a blob's component taken alone.
bool is_meshed(const model::Shape& shape);

// The shape's size: the diagonal of its bounding box in its own frame, NaN
// where a value is not finite.
double size_of(const model::Shape& shape);

// The shape's mesh within `tolerance` times its size, `open` for the kinds
// that take it; nullopt for a shape made into no mesh here (a plane, a
// group, a kind not meshed yet). A shape with no surface gives an empty mesh.
std::optional<geometry::Mesh> tessellate(const model::Shape& shape, bool open, double tolerance);

// Whether the kind takes `open`: a cone, a cylinder, a surface of
// revolution or a prism without its ends.
bool takes_open(const model::Shape& shape);

// Whether the mesh of the shape bounds a solid, as CSG needs: the closed
// solids, not a disc, a triangle, a polygon or an open shape.
bool is_solid(const model::Shape& shape, bool open);

}  // namespace zem::meshing
