#include "geometry/outline.h"

#include <algorithm>
#include <cmath>

#include "geometry/even_odd.h"

namespace zem::geometry {

namespace {

Vec2 plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 times(double s, Vec2 a) { return {s * a.x, s * a.y}; }

// The number of equal steps of the parameter whose chords lie within
// max_error of a curve whose second derivative is at most `bend`: a chord
// over a step h lies within bend h² / 8 of its curve.
int chords_for(double bend, double max_error, int most_chords) {
    most_chords = std::max(most_chords, 1);
    if (!(max_error > 0) || !std::isfinite(max_error) || !std::isfinite(bend)) return most_chords;
    const double steps = std::ceil(std::sqrt(bend / (8 * max_error)));
    return steps >= most_chords ? most_chords : std::max(1, static_cast<int>(steps));
}

}  // namespace

void flatten_quadratic(std::vector<Vec2>& loop, Vec2 control, Vec2 to, double max_error, int most_chords) {
    const Vec2 from = loop.empty() ? control : loop.back();
    const Vec2 second = minus(plus(from, to), times(2, control));  // B'' / 2
    const int chords = chords_for(2 * std::hypot(second.x, second.y), max_error, most_chords);
    for (int i = 1; i < chords; ++i) {
        const double t = static_cast<double>(i) / chords, s = 1 - t;
        loop.push_back(plus(plus(times(s * s, from), times(2 * s * t, control)), times(t * t, to)));
    }
    loop.push_back(to);
}

void flatten_cubic(std::vector<Vec2>& loop, Vec2 control1, Vec2 control2, Vec2 to, double max_error, int most_chords) {
    const Vec2 from = loop.empty() ? control1 : loop.back();
    // B'' is 6 times a blend of these two, so at most 6 times the larger.
    const Vec2 a = minus(plus(from, control2), times(2, control1));
    const Vec2 b = minus(plus(control1, to), times(2, control2));
    const double bend = 6 * std::max(std::hypot(a.x, a.y), std::hypot(b.x, b.y));
    const int chords = chords_for(bend, max_error, most_chords);
    for (int i = 1; i < chords; ++i) {
        const double t = static_cast<double>(i) / chords, s = 1 - t;
        loop.push_back(plus(plus(times(s * s * s, from), times(3 * s * s * t, control1)),
                            plus(times(3 * s * t * t, control2), times(t * t * t, to))));
    }
    loop.push_back(to);
}

Mesh extruded_region(std::span<const std::vector<Vec2>> loops, double z0, double z1) {
    if (!std::isfinite(z0) || !std::isfinite(z1) || !(z0 < z1)) return {};
    for (const std::vector<Vec2>& loop : loops) {
        for (const Vec2& p : loop)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    }
    const detail::EvenOddRegion region = detail::even_odd_region(loops);
    if (region.triangles.empty()) return {};
    Mesh mesh;
    mesh.positions.reserve(2 * region.points.size() + 4 * region.boundary.size());
    mesh.normals.reserve(mesh.positions.capacity());
    mesh.indices.reserve(6 * region.triangles.size() + 6 * region.boundary.size());
    // The walls: the boundary runs with the region on its left, so a wall
    // faces its edge's direction turned clockwise.
    for (const auto& edge : region.boundary) {
        const Vec2 p = region.points[edge.from], q = region.points[edge.to];
        const Vec3 normal = normalized(Vec3{q.y - p.y, p.x - q.x, 0});
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        for (const Vec3& corner : {Vec3{p.x, p.y, z0}, Vec3{q.x, q.y, z0}, Vec3{q.x, q.y, z1}, Vec3{p.x, p.y, z1}}) {
            mesh.positions.push_back(corner);
            mesh.normals.push_back(normal);
        }
        mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    // The caps: the region's triangles run counter-clockwise in (x, y), so
    // they face +z at the top and are turned over at the bottom.
    for (const bool at_top : {false, true}) {
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        for (const Vec2& p : region.points) {
            mesh.positions.push_back({p.x, p.y, at_top ? z1 : z0});
            mesh.normals.push_back({0, 0, at_top ? 1.0 : -1.0});
        }
        for (const auto& t : region.triangles) {
            const std::uint32_t a = first + t[0], b = first + t[1], c = first + t[2];
            if (at_top) {
                mesh.indices.insert(mesh.indices.end(), {a, b, c});
            } else {
                mesh.indices.insert(mesh.indices.end(), {a, c, b});
            }
        }
    }
    return mesh;
}

}  // namespace zem::geometry
