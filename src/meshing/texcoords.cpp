#include "meshing/texcoords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace zem::meshing {

namespace {

constexpr double two_pi = 2 * std::numbers::pi;

// The angle around the y axis from +x toward +z, as a fraction of a turn in
// [0, 1); none on the axis.
std::optional<double> longitude(double x, double z) {
    if (x == 0 && z == 0) return std::nullopt;
    double turn = std::atan2(z, x) / two_pi;
    if (turn < 0) turn += 1;
    return turn >= 1 ? 0 : turn;
}

// Whether a coordinate of the mapping wraps around (longitude, the torus's
// ring), so that 0 and 1 are the same place.
bool wraps_across(MapType type) { return type != MapType::planar; }
bool wraps_up(MapType type) { return type == MapType::torus; }

// Near the axis, relative to the point's distance from the origin, the
// longitude is noise.
bool on_axis(MapType type, Vec3 p) {
    if (type == MapType::planar) return false;
    const double across = std::hypot(p.x, p.z);
    return !(across > 1e-9 * std::max(1.0, std::abs(p.y)));
}

// Moves the coordinates of the corners beyond a seam by a whole turn, so
// that the three lie within half a turn of each other.
void join_across_seam(double (&c)[3], const bool (&skip)[3]) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (int k = 0; k < 3; ++k) {
        if (skip[k]) continue;
        low = std::min(low, c[k]);
        high = std::max(high, c[k]);
    }
    if (!(high - low > 0.5)) return;
    for (int k = 0; k < 3; ++k)
        if (!skip[k] && c[k] < 0.5) c[k] += 1;
}

}  // namespace

std::optional<MapType> map_type_of(int number) {
    switch (number) {
    case 0: return MapType::planar;
    case 1: return MapType::spherical;
    case 2: return MapType::cylindrical;
    case 5: return MapType::torus;
    default: return std::nullopt;
    }
}

TexCoord pov_image_point(MapType type, Vec3 p) {
    switch (type) {
    case MapType::planar: return {p.x, p.y};
    case MapType::spherical: {
        const double length = geometry::length(p);
        if (!(length > 0)) return {0, 0.5};
        const double latitude = std::asin(std::clamp(p.y / length, -1.0, 1.0));
        return {longitude(p.x, p.z).value_or(0), 0.5 + latitude / std::numbers::pi};
    }
    case MapType::cylindrical: return {longitude(p.x, p.z).value_or(0), p.y};
    case MapType::torus: {
        const double out = std::hypot(p.x, p.z) - 1;
        double ring = (std::atan2(p.y, out) + std::numbers::pi) / two_pi;
        if (ring >= 1) ring -= 1;
        return {longitude(p.x, p.z).value_or(0), ring};
    }
    }
    return {};
}

void lay_texcoords(Mesh& mesh, std::span<const std::optional<Laying>> layings) {
    const std::size_t points = mesh.positions.size();
    const bool has_normals = mesh.normals.size() == points;
    std::vector<Vec3> positions, normals;
    std::vector<TexCoord> texcoords;
    positions.reserve(points);
    texcoords.reserve(points);
    if (has_normals) normals.reserve(points);
    // The copies of each point: the first in `head`, the next of a copy in
    // `next`.
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> head(points, none), next;
    next.reserve(points);
    const auto copy_of = [&](std::uint32_t index, TexCoord t) {
        std::uint32_t* link = &head[index];
        while (*link != none) {
            if (texcoords[*link] == t) return *link;
            link = &next[*link];
        }
        const auto copy = static_cast<std::uint32_t>(positions.size());
        positions.push_back(mesh.positions[index]);
        if (has_normals) normals.push_back(mesh.normals[index]);
        texcoords.push_back(t);
        next.push_back(none);
        *link = copy;
        return copy;
    };
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const std::uint32_t material = mesh.materials.empty() ? 0 : mesh.materials[t];
        const Laying* laying = material < layings.size() && layings[material] ? &*layings[material] : nullptr;
        TexCoord corner[3];
        if (laying != nullptr) {
            double across[3], up[3];
            bool axis[3];
            const bool none_skipped[3] = {false, false, false};
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = geometry::apply(laying->to_pigment, mesh.positions[mesh.indices[3 * t + k]]);
                const TexCoord pov = pov_image_point(laying->type, p);
                across[k] = pov.u;
                up[k] = pov.v;
                axis[k] = on_axis(laying->type, p);
            }
            if (wraps_across(laying->type)) {
                join_across_seam(across, axis);
                // A corner on the axis: the mean longitude of the others.
                double sum = 0;
                int count = 0;
                for (int k = 0; k < 3; ++k) {
                    if (!axis[k]) {
                        sum += across[k];
                        ++count;
                    }
                }
                for (int k = 0; k < 3; ++k)
                    if (axis[k] && count > 0) across[k] = sum / count;
            }
            if (wraps_up(laying->type)) join_across_seam(up, none_skipped);
            for (int k = 0; k < 3; ++k) {
                const TexCoord gltf = gltf_texcoord({across[k], up[k]});
                corner[k] = std::isfinite(gltf.u) && std::isfinite(gltf.v) ? gltf : TexCoord{};
            }
        }
        for (int k = 0; k < 3; ++k) mesh.indices[3 * t + k] = copy_of(mesh.indices[3 * t + k], corner[k]);
    }
    mesh.positions = std::move(positions);
    if (has_normals) mesh.normals = std::move(normals);
    mesh.texcoords = std::move(texcoords);
}

}  // namespace zem::meshing
