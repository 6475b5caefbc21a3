#include "geometry/sweep.h"

#include <algorithm>
#include <cassert>
#include <numbers>

#include "geometry/tessellate.h"

namespace zem::geometry::detail {

namespace {

// The normal of the product surface at profile point m and section point
// c. The normal of S = (m_r c, m_y) is, up to length,
// (m_nr c_nx, m_ny (c · c_n), m_nr c_nz): the cross product of the two
// tangents, written with the curves' normals in place of their tangents.
Vec3 product_normal(const CurvePoint& m, const CurvePoint& c) {
    const double support = c.a * c.na + c.b * c.nb;
    const Vec3 n = normalized({m.na * c.na, m.nb * support, m.na * c.nb});
    // Where the section passes through its centre with its normal across
    // (support 0) on a profile point whose normal is along y, the formula
    // has no direction; the profile's own normal is then the surface's.
    return n == Vec3{} ? Vec3{0, m.nb > 0 ? 1.0 : -1.0, 0} : n;
}

}  // namespace

void append_product(Mesh& mesh, const Chain& profile, const Chain& section, bool flip) {
    for (const Run& m : profile) {
        for (const Run& c : section) {
            if (m.size() < 2 || c.size() < 2) continue;
            const auto first = static_cast<std::uint32_t>(mesh.positions.size());
            const auto columns = static_cast<std::uint32_t>(c.size());
            for (const CurvePoint& mp : m) {
                for (const CurvePoint& cp : c) {
                    mesh.positions.push_back(product_point(mp, cp));
                    mesh.normals.push_back(product_normal(mp, cp));
                }
            }
            const auto triangle = [&](std::uint32_t p, std::uint32_t q, std::uint32_t r) {
                const Vec3 a = mesh.positions[p], b = mesh.positions[q], d = mesh.positions[r];
                if (a == b || b == d || d == a) return;
                if (flip) std::swap(q, r);
                mesh.indices.insert(mesh.indices.end(), {p, q, r});
            };
            for (std::uint32_t i = 0; i + 1 < m.size(); ++i) {
                for (std::uint32_t j = 0; j + 1 < columns; ++j) {
                    const std::uint32_t a = first + i * columns + j;  // profile i, section j
                    const std::uint32_t b = a + 1;                    // profile i, section j+1
                    const std::uint32_t d = a + columns;              // profile i+1, section j
                    const std::uint32_t e = d + 1;                    // profile i+1, section j+1
                    triangle(a, d, e);
                    triangle(a, e, b);
                }
            }
        }
    }
}

std::size_t chord_count(const Chain& chain) {
    std::size_t count = 0;
    for (const Run& run : chain) count += run.empty() ? 0 : run.size() - 1;
    return count;
}

std::size_t product_triangles(const Chain& profile, const Chain& section) {
    return 2 * chord_count(profile) * chord_count(section);
}

Chain circle_section(int k) {
    assert(k >= 3);
    Run run(static_cast<std::size_t>(k) + 1);
    for (int i = 0; i < k; ++i) {
        const double angle = 2 * std::numbers::pi * i / k;
        const double c = std::cos(angle), s = std::sin(angle);
        run[static_cast<std::size_t>(i)] = {c, s, c, s};
    }
    run.back() = run.front();
    return {run};
}

int circle_segments(double radius, double max_error, int min_k) {
    radius = std::fabs(radius);
    if (!(radius > 0) || !(max_error > 0)) return std::max(min_k, 3);
    const double ratio = max_error / radius;
    if (ratio >= 1) return std::max(min_k, 3);
    // The largest half angle whose sagitta is within the error.
    const double half_angle = std::acos(1 - ratio);
    const double k = std::ceil(std::numbers::pi / half_angle);
    if (!(k < max_circle_segments)) return max_circle_segments;
    return std::clamp(static_cast<int>(k), std::max(min_k, 3), max_circle_segments);
}

double working_error(double max_error, double size) {
    const double floor = min_relative_error * std::fabs(size);
    if (!(max_error >= floor)) return floor;  // also NaN
    return max_error;
}

Frame::Frame(Vec3 origin_, Vec3 axis_) : origin(origin_), axis(normalized(axis_)) {
    // u: the coordinate axis least aligned with `axis`, made perpendicular.
    const Vec3 a = axis;
    Vec3 pick{1, 0, 0};
    if (std::fabs(a.y) < std::fabs(a.x) && std::fabs(a.y) <= std::fabs(a.z)) {
        pick = {0, 1, 0};
    } else if (std::fabs(a.z) < std::fabs(a.x) && std::fabs(a.z) < std::fabs(a.y)) {
        pick = {0, 0, 1};
    }
    u = normalized(pick - dot(pick, a) * a);
    // Right-handed: u × axis = w, as x × y = z.
    w = cross(u, a);
}

void Frame::apply(Mesh& mesh) const {
    for (Vec3& p : mesh.positions) p = point(p);
    for (Vec3& n : mesh.normals) n = direction(n);
}

}  // namespace zem::geometry::detail
