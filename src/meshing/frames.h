// The frames the mesh targets write in, from POV-Ray's own: left-handed,
// +y up. glTF and OBJ take the right-handed frame with +y up, STL the
// right-handed one with +z up that 3D printing tools expect. Every target
// converts through these, so that the scene faces the same way in each.
#pragma once

#include <utility>

#include "geometry/mesh.h"

namespace zem::meshing {

using geometry::Mesh;
using geometry::Vec3;

// A point or a direction of POV-Ray's frame in the right-handed one, +y
// up: z mirrored.
constexpr Vec3 to_right_handed_y_up(Vec3 v) { return {v.x, v.y, -v.z}; }

// A point or a direction of the right-handed frame with +y up in the one
// with +z up: a turn of a quarter about x (y becomes z, z becomes -y).
constexpr Vec3 y_up_to_z_up(Vec3 v) { return {v.x, -v.z, v.y}; }

// A point or a direction of POV-Ray's frame in the right-handed one, +z
// up: through the +y up one, so that the two agree.
constexpr Vec3 to_right_handed_z_up(Vec3 v) { return y_up_to_z_up(to_right_handed_y_up(v)); }

// The mesh in the right-handed frame, +y up, in place: its points, its
// normals and the winding of its triangles, which the mirror turns, so that
// each still faces the same side.
inline void to_right_handed_y_up(Mesh& mesh) {
    for (Vec3& p : mesh.positions) p = to_right_handed_y_up(p);
    for (Vec3& n : mesh.normals) n = to_right_handed_y_up(n);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
}

// The same in the right-handed frame, +z up (a turn after the mirror: the
// winding turned once).
inline void to_right_handed_z_up(Mesh& mesh) {
    to_right_handed_y_up(mesh);
    for (Vec3& p : mesh.positions) p = y_up_to_z_up(p);
    for (Vec3& n : mesh.normals) n = y_up_to_z_up(n);
}

}  // namespace zem::meshing
