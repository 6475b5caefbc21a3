// The only translation unit that includes CGAL (it takes long to compile).
#include "geometry/even_odd.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cmath>
#include <deque>
#include <map>
#include <utility>

namespace zem::geometry::detail {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
// A face's parity: -1 not reached yet, else 1 inside the region, 0 outside.
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using FaceInfoBase = CGAL::Triangulation_face_base_with_info_2<int, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Exact predicates; the points where constraints cross are constructed in
// doubles, which is all a mesh keeps of them.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Triangulation = CGAL::Constrained_triangulation_plus_2<Cdt>;
using Vertex = Triangulation::Vertex_handle;
using Face = Triangulation::Face_handle;

// Whether crossing the edge (face, i) changes the parity: whether an odd
// number of input segments run along it.
bool toggles(const Triangulation& t, Face face, int i) {
    if (!t.is_constrained({face, i})) return false;
    const Vertex a = face->vertex(Triangulation::cw(i));
    const Vertex b = face->vertex(Triangulation::ccw(i));
    return t.number_of_enclosing_constraints(a, b) % 2 == 1;
}

// Gives every finite face its parity: a walk from the unbounded side, that
// flips the parity across the edges that toggle it.
void mark_parity(Triangulation& t) {
    for (Face f : t.all_face_handles()) f->info() = -1;
    // Every unbounded face is outside; starting from all of them keeps a
    // walk across a constrained hull edge from reaching one first.
    std::deque<Face> queue;
    for (Face f : t.all_face_handles()) {
        if (!t.is_infinite(f)) continue;
        f->info() = 0;
        queue.push_back(f);
    }
    while (!queue.empty()) {
        const Face f = queue.front();
        queue.pop_front();
        for (int i = 0; i < 3; ++i) {
            const Face g = f->neighbor(i);
            if (g->info() != -1) continue;
            g->info() = toggles(t, f, i) ? 1 - f->info() : f->info();
            queue.push_back(g);
        }
    }
}

}  // namespace

EvenOddRegion even_odd_region(std::span<const std::vector<Vec2>> loops) {
    EvenOddRegion region;
    // Where outlines cross, their crossing is constructed in doubles: from
    // points this far out its products overflow, and the triangulation
    // would meet points that are not numbers. No region, as for points
    // that make no area.
    constexpr double farthest = 1e100;
    for (const std::vector<Vec2>& loop : loops)
        for (const Vec2& p : loop)
            if (!(std::abs(p.x) <= farthest && std::abs(p.y) <= farthest)) return region;
    Triangulation t;
    // The vertex of each input point, and each input segment by its ends.
    std::map<std::pair<Vertex, Vertex>, std::int64_t> segments;
    std::int64_t offset = 0;
    for (const std::vector<Vec2>& loop : loops) {
        std::vector<Vertex> vertices;
        vertices.reserve(loop.size());
        for (const Vec2& p : loop) {
            const Vertex v = t.insert(Kernel::Point_2(p.x, p.y));
            vertices.push_back(v);
        }
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const Vertex a = vertices[i];
            const Vertex b = vertices[(i + 1) % vertices.size()];
            if (a == b) continue;
            t.insert_constraint(a, b);
            segments.try_emplace({a, b}, offset + static_cast<std::int64_t>(i));
        }
        offset += static_cast<std::int64_t>(loop.size());
    }
    if (t.dimension() < 2) return region;

    for (const Vertex v : t.finite_vertex_handles()) {
        v->info() = static_cast<std::uint32_t>(region.points.size());
        region.points.push_back({v->point().x(), v->point().y()});
    }
    mark_parity(t);
    for (const Face f : t.finite_face_handles()) {
        if (f->info() != 1) continue;
        region.triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
        for (int i = 0; i < 3; ++i) {
            const Face g = f->neighbor(i);
            if (!t.is_infinite(g) && g->info() == 1) continue;
            // The face lies left of its edges as it runs counter-clockwise.
            const Vertex from = f->vertex(Triangulation::ccw(i));
            const Vertex to = f->vertex(Triangulation::cw(i));
            EvenOddRegion::Edge edge{from->info(), to->info(), -1, true};
            if (const auto ahead = segments.find({from, to}); ahead != segments.end()) {
                edge.segment = ahead->second;
            } else if (const auto back = segments.find({to, from}); back != segments.end()) {
                edge.segment = back->second;
                edge.forward = false;
            }
            region.boundary.push_back(edge);
        }
    }
    return region;
}

}  // namespace zem::geometry::detail
