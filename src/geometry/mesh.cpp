#include "geometry/mesh.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace zem::geometry {

double signed_volume(const Mesh& mesh) {
    double six_volume = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.positions[mesh.indices[t]];
        const Vec3 b = mesh.positions[mesh.indices[t + 1]];
        const Vec3 c = mesh.positions[mesh.indices[t + 2]];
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
        twice_area += length(cross(b - a, c - a));
    }
    return twice_area / 2;
}

bool is_closed(const Mesh& mesh) {
    if (mesh.indices.empty()) return false;
    // Points welded by their coordinates.
    const auto key = [](Vec3 p) { return std::tuple(p.x, p.y, p.z); };
    std::map<std::tuple<double, double, double>, std::uint32_t> welded;
    std::vector<std::uint32_t> point_of(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        point_of[i] =
            welded.try_emplace(key(mesh.positions[i]), static_cast<std::uint32_t>(welded.size())).first->second;
    }
    // Each directed edge once, and its reverse once.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t from = point_of[mesh.indices[t + k]];
            const std::uint32_t to = point_of[mesh.indices[t + (k + 1) % 3]];
            if (from == to) return false;  // a degenerate triangle
            if (++edges[{from, to}] > 1) return false;
        }
    }
    return std::all_of(edges.begin(), edges.end(), [&](const auto& edge) {
        return edges.count({edge.first.second, edge.first.first}) == 1;
    });
}

void append(Mesh& mesh, const Mesh& more) {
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
