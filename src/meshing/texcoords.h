// Texture coordinates of POV-Ray's image mappings: where on its picture an
// image map pigment shows a point of space, as glTF reads coordinates.
#pragma once

#include <optional>
#include <span>

#include "geometry/affine.h"
#include "geometry/mesh.h"

namespace zem::meshing {

using geometry::Affine;
using geometry::Mesh;
using geometry::TexCoord;
using geometry::Vec3;

// POV-Ray's map types that 3.7 knows; it refuses the others.
enum class MapType { planar = 0, spherical = 1, cylindrical = 2, torus = 5 };
std::optional<MapType> map_type_of(int number);

// Where the mapping shows point `p` of the pigment's frame, in POV-Ray's
// terms: x across the picture and y up it, in [0, 1) for the picture
// itself (planar and cylindrical repeat it, or not with `once`, past it).
// Angles run around the y axis from +x toward +z.
//
// - planar: (p.x, p.y);
// - spherical: the longitude, and 0.5 + latitude / pi;
// - cylindrical: the longitude, and p.y;
// - torus: the longitude, and the angle around the ring of radius 1 in
//   the xz plane, from the side toward the axis, up: POV-Ray's torus map
//   has a major radius of 1, whatever the torus it lies on.
//
// A point on the axis (where the longitude has no value) gives 0 across.
TexCoord pov_image_point(MapType type, Vec3 p);

// The same point as glTF's texture coordinate: u = x, v = 1 - y, since
// glTF's v runs down the picture.
inline TexCoord gltf_texcoord(TexCoord pov) { return {pov.u, 1 - pov.v}; }

// How one material of a mesh lays its picture: the map from the mesh's
// frame into the pigment's, and the mapping.
struct Laying {
    Affine to_pigment;
    MapType type = MapType::planar;
};

// Gives the mesh texture coordinates, each triangle by the laying of its
// material (`layings[mesh.materials[t]]`, 0 for no materials; none: (0, 0)).
// Points that triangles of different coordinates share are split into one
// copy each. Across the seam of a wrapping mapping (longitude, the torus's
// ring) a triangle whose corners lie on both sides gets coordinates past 1
// at the corners beyond it, so that it shows the stretch of the picture it
// covers rather than the whole picture backward, which a sampler that
// repeats across the seam reads right; a corner on the axis takes the
// longitude of the triangle's other corners. Non-finite coordinates (of a
// transform that flattens space) are (0, 0).
void lay_texcoords(Mesh& mesh, std::span<const std::optional<Laying>> layings);

}  // namespace zem::meshing
