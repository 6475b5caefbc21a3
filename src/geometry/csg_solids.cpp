// The plain parts of CSG, which need no CGAL: boxes, half-spaces, and the
// surface of an inverted solid.
#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/csg.h"

namespace zem::geometry {

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

Box bounding_box(const Mesh& mesh) {
    Box box;
    for (const std::uint32_t index : mesh.indices) {
        if (index >= mesh.positions.size()) continue;
        const Vec3 p = mesh.positions[index];
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    return box;
}

Box united(const Box& a, const Box& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

bool half_space(Vec3 normal, double distance, const Box& bounds, Solid& out, std::uint32_t material) {
    const double norm = length(normal);
    if (!finite(normal) || !(norm > 0) || !std::isfinite(norm) || !std::isfinite(distance)) return false;
    if (bounds.empty() || !finite(bounds.min) || !finite(bounds.max)) return false;
    // The plane dot(p, n) = level with n of length 1.
    const Vec3 n = normal / norm;
    const double level = distance / norm;
    if (!std::isfinite(level)) return false;

    // A frame (u, v, n), right-handed: u across the smallest component of
    // n, so that an axis normal gives axis vectors exactly.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    const Vec3 u = normalized(cross(n, axis));
    const Vec3 v = cross(n, u);

    // A sphere around the bounds, grown by the margin: the box spans it
    // across n, and along n from below it up to the plane.
    const Vec3 center = (bounds.min + bounds.max) * 0.5;
    const double half_diagonal = length(bounds.max - bounds.min) * 0.5;
    const double margin = half_diagonal > 0 ? half_diagonal * 0.02 : 1.0;
    const double reach = half_diagonal + margin;
    const double middle = dot(center, n);
    const double top = std::min(level, middle + reach);
    const double bottom = std::min(middle - reach, top - reach);
    if (!std::isfinite(top) || !std::isfinite(bottom) || !(top > bottom)) return false;

    const Vec3 base = center - n * middle;  // the center moved into the plane through 0
    const auto corner = [&](int i) {
        const double su = i & 1 ? reach : -reach;
        const double sv = i & 2 ? reach : -reach;
        const double sn = i & 4 ? top : bottom;
        return base + u * su + v * sv + n * sn;
    };
    // Each face counter-clockwise seen from outside in the frame (u, v, n),
    // its own four corners and normal, as a tessellator writes a box.
    constexpr int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {1, 3, 7, 5}, {0, 4, 6, 2}};
    const Vec3 face_normals[6] = {-n, n, -v, v, u, -u};
    Mesh box;
    for (int f = 0; f < 6; ++f) {
        const auto first = static_cast<std::uint32_t>(box.positions.size());
        for (const int c : faces[f]) {
            box.positions.push_back(corner(c));
            box.normals.push_back(face_normals[f]);
        }
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) box.indices.push_back(first + k);
    }
    box.materials.assign(box.triangle_count(), material);
    out.mesh = std::move(box);
    out.inverted = false;
    return true;
}

Mesh boundary(const Solid& solid) {
    Mesh mesh = solid.mesh;
    if (solid.inverted) {
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
        for (Vec3& normal : mesh.normals) normal = -normal;
    }
    return mesh;
}

}  // namespace zem::geometry
