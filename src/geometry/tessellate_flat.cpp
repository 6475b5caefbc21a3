// The shapes made of flat faces: box, triangle, smooth triangle, polygon.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "geometry/even_odd.h"
#include "geometry/sweep.h"
#include "geometry/tessellate.h"

namespace zem::geometry {

using detail::finite;

namespace {

// Appends the triangle (a, b, c) with one normal for its three points.
void add_flat_triangle(Mesh& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 normal) {
    // Taken before the insert, so the three indices name these points however many the mesh
    // already holds.
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), {a, b, c});
    mesh.normals.insert(mesh.normals.end(), 3, normal);
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
}

}  // namespace

// The corners may come in either order. Each face gets four points of its own, 24 in all, because
// a corner shared between faces could carry only one normal. Non-finite corners, or a box without
// extent along some axis, give an empty mesh.
Mesh box(Vec3 corner1, Vec3 corner2, double max_error) {
    static_cast<void>(max_error);  // a box is exact
    if (!finite(corner1) || !finite(corner2)) return {};
    const Vec3 lo = detail::unsigned_zero(
        {std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y), std::min(corner1.z, corner2.z)});
    const Vec3 hi = detail::unsigned_zero(
        {std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y), std::max(corner1.z, corner2.z)});
    if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) return {};
    // Corners 0 to 3 go round the face at lo.z, and corner i + 4 lies opposite corner i at hi.z;
    // the face table below depends on this numbering.
    const Vec3 corners[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                             {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each face counter-clockwise seen from outside, with its normal.
    struct Face {
        int corner[4];
        Vec3 normal;
    };
    // For the first face, the edges 0 to 3 and 0 to 2 run along (0, 1, 0) and (1, 1, 0) in a unit
    // box; their cross product is (0, 0, -1), the normal listed.
    static constexpr Face faces[6] = {
        {{0, 3, 2, 1}, {0, 0, -1}}, {{4, 5, 6, 7}, {0, 0, 1}}, {{0, 1, 5, 4}, {0, -1, 0}},
        {{2, 3, 7, 6}, {0, 1, 0}},  {{1, 2, 6, 5}, {1, 0, 0}}, {{0, 4, 7, 3}, {-1, 0, 0}},
    };
    Mesh mesh;
    for (const Face& face : faces) {
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        for (const int corner : face.corner) mesh.positions.push_back(corners[corner]);
        mesh.normals.insert(mesh.normals.end(), 4, face.normal);
        // Splits the face along its diagonal from 0 to 2: the second face, with first = 4, gives
        // (4, 5, 6) and (4, 6, 7).
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(first + k);
    }
    return mesh;
}

Mesh triangle(Vec3 a, Vec3 b, Vec3 c, double max_error) {
    static_cast<void>(max_error);  // a triangle is exact
    if (!finite(a) || !finite(b) || !finite(c)) return {};
    const Vec3 normal = normalized(cross(b - a, c - a));
    // Points on one line span no plane, so their normal comes out zero or non-finite;
    // smooth_triangle relies on the empty mesh returned here.
    if (normal == Vec3{} || !finite(normal)) return {};
    Mesh mesh;
    add_flat_triangle(mesh, a, b, c, normal);
    return mesh;
}

Mesh smooth_triangle(Vec3 a, Vec3 na, Vec3 b, Vec3 nb, Vec3 c, Vec3 nc, double max_error) {
    Mesh mesh = triangle(a, b, c, max_error);
    if (mesh.indices.empty()) return mesh;
    Vec3 face = mesh.normals[0];
    // Zero marks a normal that can't be used: it adds nothing to the sum below and is replaced by
    // the face's normal afterwards.
    const auto unit_or_zero = [](Vec3 n) {
        const Vec3 unit = finite(n) ? normalized(n) : Vec3{};
        return finite(unit) ? unit : Vec3{};
    };
    Vec3 normals[3] = {unit_or_zero(na), unit_or_zero(nb), unit_or_zero(nc)};
    // The triangle faces the side its normals point to.
    if (dot(normals[0] + normals[1] + normals[2], face) < 0) {
        // Only the indices are swapped, to (0, 2, 1), so each position keeps its own normal. The
        // face's normal turns too, before it fills any gaps.
        std::swap(mesh.indices[1], mesh.indices[2]);
        face = -face;
    }
    for (Vec3& n : normals) {
        if (n == Vec3{}) n = face;
    }
    mesh.normals.assign(std::begin(normals), std::end(normals));
    return mesh;
}

namespace {

// The cubic Bernstein polynomials at t, and their derivatives.
void bernstein(double t, double (&b)[4], double (&d)[4]) {
    const double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
    // At t = 1/2 the weights are 1/8, 3/8, 3/8, 1/8 and the derivatives -3/4, -3/4, 3/4, 3/4; the
    // weights sum to 1 and the derivatives to 0.
    d[0] = -3 * s * s;
    d[1] = 3 * s * s - 6 * t * s;
    d[2] = 6 * t * s - 3 * t * t;
    d[3] = 3 * t * t;
}

}  // namespace

Mesh bicubic_patch(std::span<const Vec3> points, int u_steps, int v_steps) {
    if (points.size() < 16) return {};
    for (std::size_t i = 0; i < 16; ++i)
        if (!finite(points[i])) return {};
    // As POV-Ray's pictures show it: u_steps cuts from row to row of the
    // control points, v_steps along a row.
    const int across = 1 << std::clamp(v_steps, 0, most_patch_steps);
    // The steps are halvings: u_steps = 3 gives 8 strips and 9 rows of points, and a negative
    // count gives a single strip.
    const int down = 1 << std::clamp(u_steps, 0, most_patch_steps);
    Mesh mesh;
    mesh.positions.reserve(static_cast<std::size_t>(across + 1) * static_cast<std::size_t>(down + 1));
    for (int row = 0; row <= down; ++row) {
        double bv[4], dv[4];
        bernstein(static_cast<double>(row) / down, bv, dv);
        for (int column = 0; column <= across; ++column) {
            double bu[4], du[4];
            bernstein(static_cast<double>(column) / across, bu, du);
            Vec3 at, along_u, along_v;
            for (std::size_t i = 0; i < 4; ++i) {
                for (std::size_t j = 0; j < 4; ++j) {
                    const Vec3 p = points[4 * i + j];
                    at = at + p * (bv[i] * bu[j]);
                    along_u = along_u + p * (bv[i] * du[j]);
                    along_v = along_v + p * (dv[i] * bu[j]);
                }
            }
            mesh.positions.push_back(at);
            const Vec3 normal = normalized(cross(along_u, along_v));
            // A zero normal marks the point for the repair after the triangles are made.
            mesh.normals.push_back(finite(normal) ? normal : Vec3{});
        }
    }
    // Must match the order in which the loops above push points: with across = 2, row 1, column 2
    // is point 5.
    const auto index = [&](int row, int column) { return static_cast<std::uint32_t>(row * (across + 1) + column); };
    // Where the surface's normal is undefined (a corner whose edges meet
    // in a point), the faces around the point give it.
    std::vector<Vec3> face_sums(mesh.positions.size());
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Vec3 face = cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
        if (!(length(face) > 0) || !finite(face)) return;  // a piece of no area
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
        // Unit normals make each face count equally, whatever its area.
        for (const std::uint32_t corner : {a, b, c}) face_sums[corner] = face_sums[corner] + normalized(face);
    };
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            // With across = 2, the first cell gives (0, 1, 4) and (0, 4, 3). This winding faces
            // the same way as cross(along_u, along_v), so normals repaired from faces agree with
            // their neighbours.
            add(index(row, column), index(row, column + 1), index(row + 1, column + 1));
            add(index(row, column), index(row + 1, column + 1), index(row + 1, column));
        }
    }
    for (std::size_t i = 0; i < mesh.normals.size(); ++i) {
        if (mesh.normals[i] == Vec3{}) mesh.normals[i] = normalized(face_sums[i]);
        // The faces around a point may cancel out or all lack area; any unit vector then serves.
        if (mesh.normals[i] == Vec3{} || !finite(mesh.normals[i])) mesh.normals[i] = {0, 1, 0};
    }
    if (mesh.indices.empty()) return {};
    return mesh;
}

Mesh polygon(std::span<const Vec2> points, double max_error) {
    static_cast<void>(max_error);  // a polygon is exact
    for (const Vec2& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    }
    // The sub-polygons: each ends at the repeat of its first point; the
    // last one closes by itself.
    std::vector<std::vector<Vec2>> loops;
    for (std::size_t i = 0; i < points.size();) {
        std::vector<Vec2> loop{points[i]};
        std::size_t j = i + 1;
        while (j < points.size() && !(points[j] == points[i])) loop.push_back(points[j++]);
        loops.push_back(std::move(loop));
        // Skips the closing repeat: A B C A D E F D gives the loops A B C and D E F. An unclosed
        // loop leaves j at the end, which stops the iteration.
        i = j + 1;
    }
    const detail::EvenOddRegion region = detail::even_odd_region(loops);
    Mesh mesh;
    mesh.positions.reserve(region.points.size());
    for (const Vec2& p : region.points) mesh.positions.push_back(detail::unsigned_zero({p.x, p.y, 0}));
    mesh.normals.assign(mesh.positions.size(), {0, 0, 1});
    // The indices need no offset, since the mesh started empty and took the region's points in
    // order.
    for (const auto& t : region.triangles) mesh.indices.insert(mesh.indices.end(), t.begin(), t.end());
    if (mesh.indices.empty()) return {};
    return mesh;
}

}  // namespace zem::geometry
