/*
 * Measures a triangle mesh, tests whether it is closed, and joins one mesh onto another. Three
 * consecutive indices make a triangle, and the loops over triangles pass over one or two indices
 * left at the end. The volume and area sums look positions up directly, so they need indices in
 * range. The volume means an enclosed volume only for a mesh that is_closed accepts.
 */
#include "geometry/mesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <utility>

namespace zem::geometry {

double signed_volume(const Mesh& mesh) {
    double six_volume = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.positions[mesh.indices[t]];
        const Vec3 b = mesh.positions[mesh.indices[t + 1]];
        const Vec3 c = mesh.positions[mesh.indices[t + 2]];
        // Six times the signed volume of the tetrahedron from the origin to the triangle. Over a
        // closed mesh the parts outside the solid cancel, and the sum is positive where the
        // triangles turn counter-clockwise seen from outside. The face (1,0,0), (0,1,0), (0,0,1)
        // adds 1, a volume of 1/6.
        six_volume += dot(a, cross(b, c));
    }
    return six_volume / 6;
}

double surface_area(const Mesh& mesh) {
    double twice_area = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.positions[mesh.indices[t]];
        const Vec3 b = mesh.positions[mesh.indices[t + 1]];
        const Vec3 c = mesh.positions[mesh.indices[t + 2]];
        // The cross product's length is the parallelogram's area: legs of 3 and 4 at a right angle
        // add 12, halved to 6 at the end.
        twice_area += length(cross(b - a, c - a));
    }
    return twice_area / 2;
}

bool is_closed(const Mesh& mesh) {
    if (mesh.indices.empty()) return false;
    const std::vector<Vec3>& at = mesh.positions;
    // A point that is no point bounds nothing.
    for (const Vec3& p : at)
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return false;
    // Points welded by their coordinates (-0 and 0 are one): sorted, equal
    // neighbours one point.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        // A NaN would break the strict ordering that std::sort needs, so the test above must come
        // first.
        return std::tuple(at[a].x, at[a].y, at[a].z) < std::tuple(at[b].x, at[b].y, at[b].z);
    };
    std::vector<std::uint32_t> order(at.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), before);
    std::vector<std::uint32_t> point_of(at.size());
    std::uint32_t point = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // In sorted order a neighbour that is not greater is equal, so it keeps the same number.
        if (k > 0 && before(order[k - 1], order[k])) ++point;
        point_of[order[k]] = point;
    }
    // Each directed edge once, and its reverse once: sorted, the edges hold
    // no two alike, and turned around they are the same set.
    std::vector<std::uint64_t> edges, reversed;
    edges.reserve(mesh.indices.size());
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = mesh.indices[t + static_cast<std::size_t>(k)];
            const std::uint32_t b = mesh.indices[t + static_cast<std::size_t>((k + 1) % 3)];
            if (a >= at.size() || b >= at.size()) return false;
            const std::uint64_t from = point_of[a], to = point_of[b];
            if (from == to) return false;  // a degenerate triangle
            // Start in the high half, end in the low: welded points 2 to 5 and 5 to 2 are
            // different keys.
            edges.push_back(from << 32 | to);
        }
    }
    std::sort(edges.begin(), edges.end());
    // A repeat means two triangles run along an edge in the same direction: one is flipped, or
    // more than two meet there.
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end()) return false;
    reversed.reserve(edges.size());
    // Swaps the halves, so an edge without its opposite leaves the two sorted lists different.
    for (const std::uint64_t edge : edges) reversed.push_back(edge << 32 | edge >> 32);
    std::sort(reversed.begin(), reversed.end());
    return reversed == edges;
}

void append(Mesh& mesh, const Mesh& more) {
    // Taken before the positions grow: with 10 points held, index 2 of the added mesh becomes 12.
    const auto offset = static_cast<std::uint32_t>(mesh.positions.size());
    if (mesh.materials.empty() && !more.materials.empty()) mesh.materials.assign(mesh.triangle_count(), 0);
    if (mesh.texcoords.empty() && !more.texcoords.empty()) mesh.texcoords.assign(mesh.positions.size(), {});
    if (!mesh.texcoords.empty()) {
        if (more.texcoords.empty()) {
            mesh.texcoords.insert(mesh.texcoords.end(), more.positions.size(), TexCoord{});
        } else {
            mesh.texcoords.insert(mesh.texcoords.end(), more.texcoords.begin(), more.texcoords.end());
        }
    }
    mesh.positions.insert(mesh.positions.end(), more.positions.begin(), more.positions.end());
    mesh.normals.insert(mesh.normals.end(), more.normals.begin(), more.normals.end());
    for (const std::uint32_t index : more.indices) mesh.indices.push_back(index + offset);
    if (!mesh.materials.empty()) {
        if (more.materials.empty()) {
            mesh.materials.insert(mesh.materials.end(), more.triangle_count(), 0);
        } else {
            mesh.materials.insert(mesh.materials.end(), more.materials.begin(), more.materials.end());
        }
    }
}

}  // namespace zem::geometry
