// The mesh booleans and the clip, on CGAL's corefinement. CGAL stays in
// this file: no header of the program includes it.
//
// A call loads each operand into a Surface_mesh of the chosen kernel,
// checks it there with CGAL's own predicates, folds the operands into one
// mesh, and writes that mesh out. Each face of a loaded mesh carries its
// origin (operand and triangle) in a face property; a visitor of the
// corefinement hands it on to every piece of a cut face and to every face
// copied from one mesh into the other, so that the output can take the
// material and normals of each face from the operand triangle it lies in.
#include "geometry/csg.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/convex_hull_3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// Many threads run the booleans at once: CGAL must count its shared
// numbers' references atomically.
#ifndef CGAL_HAS_THREADS
#error "CGAL is configured without threads"
#endif

namespace zem::geometry {

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

// Where a face came from: the operand's number in the high half, the
// triangle's in the low half.
using Origin = std::uint64_t;
constexpr Origin no_origin = ~Origin{0};
constexpr Origin origin_of(std::size_t operand, std::size_t triangle) {
    return static_cast<Origin>(operand) << 32 | static_cast<std::uint32_t>(triangle);
}

// Thrown from the visitor when a limit of the options is reached, and
// caught at the top of the call: the corefinement has no other way out.
struct Stopped {
    std::string reason;
};

// The limits of one call, counted as the corefinement reports its steps.
class Work {
public:
    explicit Work(const CsgOptions& options) : options_(options) {}

    // At each step: the clock is read every 64 steps.
    void step() {
        if ((++steps_ & 63) == 0 && std::chrono::steady_clock::now() > options_.deadline) throw Stopped{"out of time"};
    }
    void intersection_point() {
        if (++points_ > options_.max_intersection_points) {
            throw Stopped{"the surfaces cross in more than " + std::to_string(options_.max_intersection_points) +
                          " points"};
        }
        step();
    }
    // Before each boolean: the limit of points is per boolean.
    void next_boolean() {
        points_ = 0;
        if (std::chrono::steady_clock::now() > options_.deadline) throw Stopped{"out of time"};
    }

private:
    const CsgOptions& options_;
    std::size_t points_ = 0;
    unsigned steps_ = 0;
};

// Whether triangles of three distinct corners each (indices below
// `points`) make a polygon mesh, as CGAL's is_polygon_soup_a_polygon_mesh
// decides it, without its trees of edges and of triangles (most of the time
// of loading a small operand): no directed edge twice (so no edge of three
// triangles, none faced both ways), and around each point one fan of
// triangles joined edge to edge (no two cones touching at their tips).
//
// Around point p, triangle (p, b, c) links b to c. The links at p are
// gathered by p. The edge from p to b is that triangle's: b starts at most
// one link at p if and only if no directed edge from p is there twice; and
// then c ends at most one too (the edge from c to p). So the links are paths
// and cycles, one fan when the walk along them from any one, forward and
// back, meets them all.
bool is_polygon_mesh(const std::vector<std::array<std::uint32_t, 3>>& triangles, std::size_t points) {
    struct Link {
        std::uint32_t from, to;
    };
    std::vector<std::uint32_t> start(points + 1, 0);
    for (const auto& t : triangles)
        for (const std::uint32_t corner : t) ++start[corner + 1];
    for (std::size_t p = 0; p < points; ++p) start[p + 1] += start[p];
    std::vector<Link> links(3 * triangles.size());
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const auto& t : triangles)
        for (std::size_t k = 0; k < 3; ++k) links[next[t[k]]++] = {t[(k + 1) % 3], t[(k + 2) % 3]};

    std::vector<Link> by_to;
    for (std::size_t p = 0; p < points; ++p) {
        const auto first = links.begin() + start[p], last = links.begin() + start[p + 1];
        const std::size_t count = static_cast<std::size_t>(last - first);
        if (count < 2) continue;
        // The link that starts, or ends, at a point: a scan of a small fan,
        // a search of a large one sorted.
        const bool small = count <= 32;
        if (!small) {
            std::sort(first, last, [](const Link& a, const Link& b) { return a.from < b.from; });
            by_to.assign(first, last);
            std::sort(by_to.begin(), by_to.end(), [](const Link& a, const Link& b) { return a.to < b.to; });
        }
        const auto starting = [&](std::uint32_t from) -> const Link* {
            if (small) {
                for (auto l = first; l != last; ++l)
                    if (l->from == from) return &*l;
                return nullptr;
            }
            const auto at =
                std::lower_bound(first, last, from, [](const Link& l, std::uint32_t v) { return l.from < v; });
            return at != last && at->from == from ? &*at : nullptr;
        };
        const auto ending = [&](std::uint32_t to) -> const Link* {
            if (small) {
                for (auto l = first; l != last; ++l)
                    if (l->to == to) return &*l;
                return nullptr;
            }
            const auto at = std::lower_bound(by_to.begin(), by_to.end(), to,
                                             [](const Link& l, std::uint32_t v) { return l.to < v; });
            return at != by_to.end() && at->to == to ? &*at : nullptr;
        };
        // No directed edge from p twice.
        if (small) {
            for (auto a = first; a != last; ++a)
                for (auto b = a + 1; b != last; ++b)
                    if (a->from == b->from) return false;
        } else if (std::adjacent_find(first, last, [](const Link& a, const Link& b) { return a.from == b.from; }) !=
                   last) {
            return false;
        }
        const Link& origin = *first;
        std::size_t met = 1;
        const Link* link = starting(origin.to);
        while (link != nullptr && !(link->from == origin.from && link->to == origin.to) && met <= count) {
            ++met;
            link = starting(link->to);
        }
        if (link == nullptr) {  // a path: the links before the first too
            for (const Link* back = ending(origin.from); back != nullptr && met <= count; back = ending(back->from))
                ++met;
        }
        if (met != count) return false;
    }
    return true;
}

std::string point_text(Vec3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
    return text;
}

// The triangles of `mesh` in an order of their own, whatever the order they
// came in: the corners of each turned (keeping its winding) to start at
// its least point, the triangles sorted by material and points, the points
// numbered as they are first used. CGAL's corefinement hands its faces
// out in an order that can change with where its memory lies, and one
// input must give the same bytes on every run.
void put_in_canonical_order(Mesh& mesh) {
    const std::size_t triangles = mesh.triangle_count();
    const bool with_normals = mesh.normals.size() == mesh.positions.size();
    const auto less_point = [&](std::uint32_t a, std::uint32_t b) {
        const Vec3 p = mesh.positions[a], q = mesh.positions[b];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        if (p.z != q.z) return p.z < q.z;
        if (!with_normals) return false;
        const Vec3 m = mesh.normals[a], n = mesh.normals[b];
        if (m.x != n.x) return m.x < n.x;
        if (m.y != n.y) return m.y < n.y;
        return m.z < n.z;
    };
    for (std::size_t t = 0; t < triangles; ++t) {
        std::uint32_t* c = &mesh.indices[3 * t];
        const int least = less_point(c[1], c[0]) ? (less_point(c[2], c[1]) ? 2 : 1) : (less_point(c[2], c[0]) ? 2 : 0);
        std::rotate(c, c + least, c + 3);
    }
    const bool with_materials = mesh.materials.size() == triangles;
    std::vector<std::uint32_t> order(triangles);
    for (std::size_t t = 0; t < triangles; ++t) order[t] = static_cast<std::uint32_t>(t);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (with_materials && mesh.materials[a] != mesh.materials[b]) return mesh.materials[a] < mesh.materials[b];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t p = mesh.indices[3 * a + k], q = mesh.indices[3 * b + k];
            if (less_point(p, q)) return true;
            if (less_point(q, p)) return false;
        }
        return false;
    });
    Mesh sorted;
    sorted.indices.reserve(mesh.indices.size());
    if (with_materials) sorted.materials.reserve(triangles);
    std::vector<std::uint32_t> renumbered(mesh.positions.size(), UINT32_MAX);
    for (const std::uint32_t t : order) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t index = mesh.indices[3 * t + k];
            if (renumbered[index] == UINT32_MAX) {
                renumbered[index] = static_cast<std::uint32_t>(sorted.positions.size());
                sorted.positions.push_back(mesh.positions[index]);
                if (with_normals) sorted.normals.push_back(mesh.normals[index]);
            }
            sorted.indices.push_back(renumbered[index]);
        }
        if (with_materials) sorted.materials.push_back(mesh.materials[t]);
    }
    mesh = std::move(sorted);
}

template <class K>
struct Engine {
    using Point = typename K::Point_3;
    using Sm = CGAL::Surface_mesh<Point>;
    using Face = typename Sm::Face_index;
    using Vertex = typename Sm::Vertex_index;
    using Origins = typename Sm::template Property_map<Face, Origin>;

    static constexpr const char* origin_name = "f:zem_origin";

    static Origins origins(Sm& mesh) {
        return mesh.template add_property_map<Face, Origin>(origin_name, no_origin).first;
    }

    // The two meshes of one corefinement, their origin maps, and the origin
    // of the face being cut.
    struct Tracking {
        Work* work;
        const Sm* meshes[2];
        Origins maps[2];
        Origin cut = no_origin;

        Origins& of(const Sm& mesh) {
            for (int i = 0; i < 2; ++i)
                if (meshes[i] == &mesh) return maps[i];
            throw Stopped{"internal: a face of an unknown mesh"};
        }
    };

    // CGAL copies its visitor; the copies share the tracking.
    struct Visitor : PMP::Corefinement::Default_visitor<Sm> {
        Tracking* tracking;

        explicit Visitor(Tracking* t) : tracking(t) {}

        void before_subface_creations(Face cut, Sm& mesh) { tracking->cut = tracking->of(mesh)[cut]; }
        void after_subface_created(Face piece, Sm& mesh) { tracking->of(mesh)[piece] = tracking->cut; }
        void after_face_copy(Face from, const Sm& source, Face to, Sm& target) {
            tracking->of(target)[to] = tracking->of(source)[from];
        }
        void intersection_point_detected(std::size_t, int, typename Sm::Halfedge_index, typename Sm::Halfedge_index,
                                         const Sm&, const Sm&, bool, bool) {
            tracking->work->intersection_point();
        }
        void progress_filtering_intersections(double) const { tracking->work->step(); }
        void triangulating_faces_step() const { tracking->work->step(); }
        void intersection_of_coplanar_faces_step() const { tracking->work->step(); }
        void edge_face_intersections_step() const { tracking->work->step(); }
    };

    // --- Loading ----------------------------------------------------------

    // A point's coordinates as a key for welding: -0 and 0 are one point.
    struct Key {
        double x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Key_hash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = std::bit_cast<std::uint64_t>(k.x);
            h = h * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(k.y);
            h = h * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(k.z);
            return h ^ (h >> 29);
        }
    };

    // The checks of an input run on a mesh of the inexact kernel: its
    // predicates are exact, and on points that are doubles, as inputs are,
    // they decide what the exact kernel decides, several times faster than
    // its lazy numbers.
    using Checked = CGAL::Surface_mesh<CGAL::Exact_predicates_inexact_constructions_kernel::Point_3>;

    // A closed mesh whose points a boolean rounded may hold needles: triangles
    // of no area whose corners lie on one line, the middle one on the long
    // edge. Each goes, and the triangle across its long edge is split at the
    // middle corner into two, which keeps the mesh closed and the solid the
    // same. False when a needle has no neighbour to split (no closed mesh).
    template <class P>
    static bool split_needles(const std::vector<P>& points, std::vector<std::array<std::uint32_t, 3>>& polygons,
                              std::vector<Origin>& origins, std::vector<std::size_t> needles) {
        const auto edge = [](std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; };
        std::unordered_map<std::uint64_t, std::size_t> across;  // directed edge -> its polygon
        for (std::size_t p = 0; p < polygons.size(); ++p)
            for (int k = 0; k < 3; ++k) across[edge(polygons[p][k], polygons[p][(k + 1) % 3])] = p;
        std::vector<bool> gone(polygons.size(), false);
        const auto forget = [&](std::size_t p) {
            for (int k = 0; k < 3; ++k) {
                const auto found = across.find(edge(polygons[p][k], polygons[p][(k + 1) % 3]));
                if (found != across.end() && found->second == p) across.erase(found);
            }
        };
        const auto add = [&](std::array<std::uint32_t, 3> corners, Origin origin) {
            polygons.push_back(corners);
            origins.push_back(origin);
            gone.push_back(false);
            for (int k = 0; k < 3; ++k) across[edge(corners[k], corners[(k + 1) % 3])] = polygons.size() - 1;
            return polygons.size() - 1;
        };
        for (std::size_t step = 0; !needles.empty(); ++step) {
            if (step > 4 * polygons.size() + 64) return false;
            const std::size_t n = needles.back();
            needles.pop_back();
            if (gone[n]) continue;
            // (u, v, m) with m between u and v.
            std::array<std::uint32_t, 3> c = polygons[n];
            int turn = 0;
            while (turn < 3 &&
                   !CGAL::collinear_are_strictly_ordered_along_line(points[c[0]], points[c[2]], points[c[1]]))
                std::rotate(c.begin(), c.begin() + 1, c.end()), ++turn;
            if (turn == 3) return false;
            const std::uint32_t u = c[0], v = c[1], m = c[2];
            const auto neighbour = across.find(edge(v, u));
            if (neighbour == across.end() || gone[neighbour->second]) return false;
            const std::size_t w_polygon = neighbour->second;
            std::array<std::uint32_t, 3> o = polygons[w_polygon];
            while (!(o[0] == v && o[1] == u)) std::rotate(o.begin(), o.begin() + 1, o.end());
            const std::uint32_t w = o[2];
            forget(n);
            forget(w_polygon);
            gone[n] = gone[w_polygon] = true;
            if (w == m) continue;  // two needles back to back: both go
            for (const std::array<std::uint32_t, 3> piece : {std::array<std::uint32_t, 3>{v, m, w}, {m, u, w}}) {
                const std::size_t added = add(piece, origins[w_polygon]);
                if (CGAL::collinear(points[piece[0]], points[piece[1]], points[piece[2]])) needles.push_back(added);
            }
        }
        std::size_t kept = 0;
        for (std::size_t p = 0; p < polygons.size(); ++p) {
            if (gone[p]) continue;
            polygons[kept] = polygons[p];
            origins[kept++] = origins[p];
        }
        polygons.resize(kept);
        origins.resize(kept);
        return true;
    }

    // Loads `in` into `out` (empty) with each face's origin in `operand`;
    // a closed solid when `closed`, else a surface that may have borders;
    // checked for crossing faces when `whole`.
    // Returns the reason it cannot, or an empty string.
    static std::string load(const Mesh& in, std::size_t operand, bool closed, bool whole, Sm& out) {
        using Checked_point = typename Checked::Point;
        if (in.indices.size() % 3 != 0) return "the indices are not three per triangle";
        const std::size_t triangles = in.triangle_count();
        if (!in.materials.empty() && in.materials.size() != triangles) return "not one material per triangle";
        if (!in.normals.empty() && in.normals.size() != in.positions.size()) return "not one normal per point";
        if (in.positions.size() > UINT32_MAX) return "too many points";

        // The points welded by their coordinates.
        std::vector<std::uint32_t> welded(in.positions.size(), UINT32_MAX);
        std::vector<Checked_point> points;
        std::unordered_map<Key, std::uint32_t, Key_hash> index_of;
        const auto weld = [&](std::uint32_t index) {
            if (welded[index] == UINT32_MAX) {
                const Vec3 p = in.positions[index];
                const auto [at, added] = index_of.try_emplace(Key{p.x + 0.0, p.y + 0.0, p.z + 0.0},
                                                              static_cast<std::uint32_t>(points.size()));
                if (added) points.emplace_back(p.x, p.y, p.z);
                welded[index] = at->second;
            }
            return welded[index];
        };

        std::vector<std::array<std::uint32_t, 3>> polygons;
        std::vector<Origin> polygon_origins;
        std::vector<std::size_t> needles;  // polygons whose corners lie on one line
        polygons.reserve(triangles);
        polygon_origins.reserve(triangles);
        for (std::size_t t = 0; t < triangles; ++t) {
            std::array<std::uint32_t, 3> corners;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t index = in.indices[3 * t + k];
                if (index >= in.positions.size()) return "an index past the points";
                const Vec3 p = in.positions[index];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    return "a point that is not finite";
                corners[k] = weld(index);
            }
            // Two corners at one point: a triangle of no area that adds an
            // edge and its reverse, no part of the surface.
            if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) continue;
            if (CGAL::collinear(points[corners[0]], points[corners[1]], points[corners[2]])) {
                if (!closed) {
                    return "a triangle whose corners lie on one line, near " +
                           point_text(in.positions[in.indices[3 * t]]);
                }
                needles.push_back(polygons.size());
            }
            polygons.push_back(corners);
            polygon_origins.push_back(origin_of(operand, t));
        }
        if (!needles.empty()) {
            if (!split_needles(points, polygons, polygon_origins, needles)) {
                return "a triangle whose corners lie on one line, near " + point_text(in.positions[in.indices[0]]);
            }
        }
        if (polygons.empty()) return {};

        if (!closed && !is_polygon_mesh(polygons, points.size())) {
            // A surface that is no solid (the triangles of a mesh, say) may
            // share an edge among three triangles or face both ways along
            // one: split at those points and turn faces as a clip needs,
            // the winding given back when it is written.
            PMP::orient_polygon_soup(points, polygons);
        }
        if (!is_polygon_mesh(polygons, points.size())) {
            return "not a manifold surface (an edge with more than two triangles, a pinched point, or triangles "
                   "facing both ways along an edge)";
        }
        Checked checked;
        PMP::polygon_soup_to_polygon_mesh(points, polygons, checked);
        if (closed && !CGAL::is_closed(checked)) return "not closed (it has a hole)";
        if (whole && PMP::does_self_intersect(checked)) return "its faces cross each other";
        // does_bound_a_volume() takes a mesh turned wholly inward as the
        // complement it bounds; the outermost part must face outward.
        if (closed && !(PMP::does_bound_a_volume(checked) && PMP::is_outward_oriented(checked))) {
            return "does not bound a volume (it faces inward)";
        }

        if constexpr (std::is_same_v<Sm, Checked>) {
            out = std::move(checked);
        } else {
            std::vector<Point> exact_points;
            exact_points.reserve(points.size());
            for (const Checked_point& p : points) exact_points.emplace_back(p.x(), p.y(), p.z());
            PMP::polygon_soup_to_polygon_mesh(exact_points, polygons, out);
        }
        if (out.number_of_faces() != polygons.size()) return "internal: faces lost on loading";
        Origins map = origins(out);
        // The faces are made in the order of the polygons.
        std::size_t next = 0;
        for (const Face f : out.faces()) map[f] = polygon_origins[next++];
        return {};
    }

    // --- Booleans -----------------------------------------------------------

    static bool disjoint(const Sm& a, const Sm& b) {
        // The boxes of the points' approximations hold the exact points.
        return !CGAL::do_overlap(PMP::bbox(a), PMP::bbox(b));
    }

    enum class Op { unite, intersect, subtract };

    // a = a op b, b corefined or moved from. Returns a reason or empty.
    static std::string apply(Op op, Sm& a, Sm& b, Work& work) {
        const bool a_empty = a.is_empty() || a.number_of_faces() == 0;
        const bool b_empty = b.is_empty() || b.number_of_faces() == 0;
        switch (op) {
        case Op::unite:
            if (b_empty) return {};
            if (a_empty) {
                a = std::move(b);
                return {};
            }
            if (disjoint(a, b)) {
                a.join(b);
                return {};
            }
            break;
        case Op::intersect:
            if (a_empty) return {};
            if (b_empty || disjoint(a, b)) {
                a.clear();
                return {};
            }
            break;
        case Op::subtract:
            if (a_empty || b_empty || disjoint(a, b)) return {};
            break;
        }
        work.next_boolean();
        Tracking tracking{&work, {&a, &b}, {origins(a), origins(b)}};
        const auto np = CGAL::parameters::visitor(Visitor(&tracking)).throw_on_self_intersection(true);
        bool manifold = false;
        switch (op) {
        case Op::unite: manifold = PMP::corefine_and_compute_union(a, b, a, np); break;
        case Op::intersect: manifold = PMP::corefine_and_compute_intersection(a, b, a, np); break;
        case Op::subtract: manifold = PMP::corefine_and_compute_difference(a, b, a, np); break;
        }
        if (!manifold) return "the result is not a manifold surface (the solids touch along an edge or at a point)";
        a.collect_garbage();
        return {};
    }

    // A solid during the fold: the mesh of a bounded solid, or of the
    // bounded complement of an unbounded one.
    struct Shape {
        Sm mesh;
        bool inverted = false;
    };

    static std::string unite_all(std::vector<Sm*> parts, Work& work) {
        // In a balanced tree, so that n overlapping parts take n log n.
        while (parts.size() > 1) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < parts.size(); i += 2) {
                if (i + 1 < parts.size()) {
                    if (std::string error = apply(Op::unite, *parts[i], *parts[i + 1], work); !error.empty())
                        return error;
                }
                parts[kept++] = parts[i];
            }
            parts.resize(kept);
        }
        return {};
    }

    // The operands that the fold below may depend on, by their boxes: none
    // when the boxes of those it intersects have no point in common (the
    // intersection is then empty), else those and the ones it subtracts or
    // unites that meet the common box.
    template <class Inverted>
    static std::vector<std::size_t> needed(bool merge, std::span<const Solid> operands, const Inverted& inverted) {
        std::vector<std::size_t> all, common;
        std::vector<Box> boxes;
        for (std::size_t i = 0; i < operands.size(); ++i) {
            all.push_back(i);
            boxes.push_back(bounding_box(operands[i].mesh));
            if (inverted(i) == merge) common.push_back(i);
        }
        if (common.empty()) return all;  // a union of them all
        Box box = boxes[common.front()];
        for (const std::size_t i : common) {
            box.min = {std::max(box.min.x, boxes[i].min.x), std::max(box.min.y, boxes[i].min.y),
                       std::max(box.min.z, boxes[i].min.z)};
            box.max = {std::min(box.max.x, boxes[i].max.x), std::min(box.max.y, boxes[i].max.y),
                       std::min(box.max.z, boxes[i].max.z)};
        }
        if (box.empty()) return {};
        const auto meets = [&](const Box& b) {
            return !b.empty() && b.min.x <= box.max.x && box.min.x <= b.max.x && b.min.y <= box.max.y &&
                   box.min.y <= b.max.y && b.min.z <= box.max.z && box.min.z <= b.max.z;
        };
        std::vector<std::size_t> used;
        for (std::size_t i = 0; i < operands.size(); ++i)
            if (inverted(i) == merge || meets(boxes[i])) used.push_back(i);
        return used;
    }

    // The fold by De Morgan's laws: an intersection is the intersection of
    // the uninverted operands minus each inverted one; with none
    // uninverted, the complement of the inverted ones' union. A merge is
    // the union of the uninverted operands; with some inverted, the
    // complement of (the inverted ones' intersection minus each uninverted
    // one). Moves the meshes of `shapes` away.
    static std::string fold(bool merge, std::vector<Shape>& shapes, Shape& result, Work& work) {
        std::vector<Sm*> plain, inverted;
        for (Shape& s : shapes) (s.inverted ? inverted : plain).push_back(&s.mesh);
        std::vector<Sm*>& cut = merge ? plain : inverted;     // subtracted, or united
        std::vector<Sm*>& common = merge ? inverted : plain;  // intersected
        if (common.empty()) {
            if (std::string error = unite_all(cut, work); !error.empty()) return error;
            result.mesh = std::move(*cut.front());
            result.inverted = !merge;
            return {};
        }
        Sm& r = *common.front();
        for (std::size_t i = 1; i < common.size(); ++i)
            if (std::string error = apply(Op::intersect, r, *common[i], work); !error.empty()) return error;
        for (Sm* other : cut)
            if (std::string error = apply(Op::subtract, r, *other, work); !error.empty()) return error;
        result.mesh = std::move(r);
        result.inverted = merge;
        return {};
    }

    // --- Writing ------------------------------------------------------------

    // A coordinate rounded to the nearest double or next to it: the lazy
    // number's interval when it is one double, else its exact value.
    static double coordinate(const typename K::FT& x) {
        if constexpr (std::is_same_v<typename K::FT, double>) {
            return x;
        } else {
            const auto& interval = x.approx();
            if (interval.inf() == interval.sup()) return interval.inf();
            return CGAL::to_double(x.exact());
        }
    }

    // `mesh` as a Mesh, each face with the material of the operand triangle
    // it came from and normals interpolated across that triangle; with
    // `source_winding`, each face turned as that triangle is (a surface,
    // which loading may have turned).
    static std::string write(Sm& mesh, std::span<const Mesh* const> sources, Mesh& out, bool source_winding = false) {
        out = Mesh{};
        if (mesh.number_of_faces() == 0) return {};
        mesh.collect_garbage();
        const auto found = mesh.template property_map<Face, Origin>(origin_name);
        if (!found.second) return "internal: the result has no origins";
        const Origins map = found.first;

        std::vector<Vec3> at(mesh.number_of_vertices());
        for (const Vertex v : mesh.vertices()) {
            const Point& p = mesh.point(v);
            at[v.idx()] = {coordinate(p.x()), coordinate(p.y()), coordinate(p.z())};
        }
        bool any_material = false;
        for (const Mesh* source : sources) any_material = any_material || !source->materials.empty();

        // The written points of a vertex, one per normal, chained.
        std::vector<std::uint32_t> first(mesh.number_of_vertices(), UINT32_MAX);
        std::vector<std::uint32_t> next_of;
        const auto point_for = [&](Vertex v, Vec3 normal) {
            std::uint32_t* link = &first[v.idx()];
            while (*link != UINT32_MAX) {
                if (out.normals[*link] == normal) return *link;
                link = &next_of[*link];
            }
            const auto added = static_cast<std::uint32_t>(out.positions.size());
            *link = added;  // before next_of grows and moves
            out.positions.push_back(at[v.idx()]);
            out.normals.push_back(normal);
            next_of.push_back(UINT32_MAX);
            return added;
        };

        out.indices.reserve(3 * mesh.number_of_faces());
        if (any_material) out.materials.reserve(mesh.number_of_faces());
        for (const Face f : mesh.faces()) {
            const Origin origin = map[f];
            const std::size_t operand = origin >> 32;
            const std::size_t triangle = origin & 0xFFFFFFFFu;
            if (origin == no_origin || operand >= sources.size()) return "internal: a face without an origin";
            const Mesh& source = *sources[operand];

            Vertex corners[3];
            int k = 0;
            for (const Vertex v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
                if (k == 3) return "internal: a face that is not a triangle";
                corners[k++] = v;
            }
            Vec3 p[3] = {at[corners[0].idx()], at[corners[1].idx()], at[corners[2].idx()]};
            // A sliver whose corners rounded to one point is no part of the
            // surface: the edges it leaves pair up among its neighbours.
            if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) continue;
            const std::uint32_t* from = &source.indices[3 * triangle];
            const Vec3 a = source.positions[from[0]], b = source.positions[from[1]], c = source.positions[from[2]];
            Vec3 face_normal = cross(p[1] - p[0], p[2] - p[0]);
            const Vec3 source_normal = cross(b - a, c - a);
            double side = dot(face_normal, source_normal) < 0 ? -1.0 : 1.0;
            if (source_winding && side < 0) {
                std::swap(corners[1], corners[2]);
                std::swap(p[1], p[2]);
                face_normal = face_normal * -1.0;
                side = 1;
            }

            for (int i = 0; i < 3; ++i) {
                Vec3 normal;
                if (source.normals.empty()) {
                    normal = face_normal;
                } else if (p[i] == a) {
                    normal = source.normals[from[0]] * side;
                } else if (p[i] == b) {
                    normal = source.normals[from[1]] * side;
                } else if (p[i] == c) {
                    normal = source.normals[from[2]] * side;
                } else {
                    // Barycentric coordinates of p in (a, b, c), p on its plane.
                    const Vec3 e1 = b - a, e2 = c - a, d = p[i] - a;
                    const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2);
                    const double d1 = dot(d, e1), d2 = dot(d, e2);
                    const double det = d11 * d22 - d12 * d12;
                    const double wb = det > 0 ? (d22 * d1 - d12 * d2) / det : 1.0 / 3;
                    const double wc = det > 0 ? (d11 * d2 - d12 * d1) / det : 1.0 / 3;
                    normal = (source.normals[from[0]] * (1 - wb - wc) + source.normals[from[1]] * wb +
                              source.normals[from[2]] * wc) *
                             side;
                }
                normal = normalized(normal);
                out.indices.push_back(point_for(corners[i], normal));
            }
            if (any_material) out.materials.push_back(source.materials.empty() ? 0 : source.materials[triangle]);
        }
        put_in_canonical_order(out);
        return {};
    }

    // --- The calls ----------------------------------------------------------

    static CsgResult boolean(bool merge, bool difference, std::span<const Solid> operands, const CsgOptions& options) {
        CsgResult result;
        Work work(options);
        // A difference is the first operand's intersection with the others'
        // complements.
        const auto inverted = [&](std::size_t i) { return operands[i].inverted != (difference && i > 0); };
        std::vector<std::size_t> used;
        if (options.check_unused_operands) {
            for (std::size_t i = 0; i < operands.size(); ++i) used.push_back(i);
        } else {
            used = needed(merge, operands, inverted);
        }
        std::vector<Shape> shapes(used.size());
        std::vector<std::string> errors(used.size());
        const auto load_one = [&](std::size_t k) {
            errors[k] = load(operands[used[k]].mesh, used[k], true, options.check_whole_inputs, shapes[k].mesh);
            shapes[k].inverted = inverted(used[k]);
        };
        if (options.parallel && used.size() > 1) {
            options.parallel(used.size(), load_one);
        } else {
            for (std::size_t k = 0; k < used.size() && (k == 0 || errors[k - 1].empty()); ++k) load_one(k);
        }
        // The first operand that fails, whichever way they were loaded.
        for (std::size_t k = 0; k < used.size(); ++k) {
            if (!errors[k].empty()) {
                result.error = "operand " + std::to_string(used[k] + 1) + ": " + errors[k];
                return result;
            }
        }
        Shape folded;
        if (used.empty()) {
            folded.inverted = merge;  // as the fold leaves an intersection that came out empty
        } else if (std::string error = fold(merge, shapes, folded, work); !error.empty()) {
            result.error = std::move(error);
            return result;
        }
        std::vector<const Mesh*> sources;
        for (const Solid& s : operands) sources.push_back(&s.mesh);
        if (std::string error = write(folded.mesh, sources, result.solid.mesh); !error.empty()) {
            result.solid = Solid{};
            result.error = std::move(error);
            return result;
        }
        result.solid.inverted = folded.inverted;
        return result;
    }

    ClipResult clip(const Mesh& surface, const Solid& solid, const CsgOptions& options) {
        ClipResult result;
        Work work(options);
        Sm kept, clipper;
        if (std::string error = load(surface, 0, false, options.check_whole_inputs, kept); !error.empty()) {
            result.error = "the surface: " + error;
            return result;
        }
        if (std::string error = load(solid.mesh, 1, true, options.check_whole_inputs, clipper); !error.empty()) {
            result.error = "the clipping solid: " + error;
            return result;
        }
        const bool nothing_cut =
            clipper.number_of_faces() == 0 || kept.number_of_faces() == 0 || disjoint(kept, clipper);
        if (nothing_cut) {
            if (!solid.inverted) kept.clear();
        } else {
            // An inward-facing clipper bounds its outside: CGAL takes a
            // closed mesh that faces inward as the complement.
            if (solid.inverted) PMP::reverse_face_orientations(clipper);
            work.next_boolean();
            Tracking tracking{&work, {&kept, &clipper}, {origins(kept), origins(clipper)}};
            const auto np = CGAL::parameters::visitor(Visitor(&tracking)).throw_on_self_intersection(true);
            if (!PMP::clip(kept, clipper, np)) {
                result.error = "the clipped surface is not a manifold surface";
                return result;
            }
        }
        const Mesh* sources[] = {&surface};
        if (std::string error = write(kept, sources, result.surface, true); !error.empty()) {
            result.surface = Mesh{};
            result.error = std::move(error);
        }
        return result;
    }
};

std::size_t triangles_in(std::span<const Solid> solids) {
    std::size_t sum = 0;
    for (const Solid& s : solids) sum += s.mesh.indices.size() / 3;
    return sum;
}

// Runs `call` with the kernel of the options, turning every way out of
// CGAL into a reason.
template <class Result, class Call>
Result guarded(const CsgOptions& options, std::size_t triangles, Call&& call) {
    Result result;
    if (triangles > options.max_input_triangles) {
        result.error = "more than " + std::to_string(options.max_input_triangles) + " triangles";
        return result;
    }
    try {
        if (options.kernel == Kernel::exact) return call(Engine<CGAL::Exact_predicates_exact_constructions_kernel>{});
        return call(Engine<CGAL::Exact_predicates_inexact_constructions_kernel>{});
    } catch (const Stopped& stopped) {
        result.error = stopped.reason;
    } catch (const PMP::Corefinement::Self_intersection_exception&) {
        result.error = "faces cross each other where the surfaces meet";
    } catch (const CGAL::Failure_exception& failure) {
        result.error = "CGAL failed: " + failure.message();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& e) {
        result.error = std::string("failed: ") + e.what();
    }
    return result;
}

CsgResult boolean(bool merge, bool difference, std::span<const Solid> operands, const CsgOptions& options) {
    if (operands.empty()) return CsgResult{{}, "no operands"};
    return guarded<CsgResult>(options, triangles_in(operands),
                              [&](auto engine) { return engine.boolean(merge, difference, operands, options); });
}

}  // namespace

CsgResult merge(std::span<const Solid> operands, const CsgOptions& options) {
    return boolean(true, false, operands, options);
}

CsgResult intersection(std::span<const Solid> operands, const CsgOptions& options) {
    return boolean(false, false, operands, options);
}

CsgResult difference(std::span<const Solid> operands, const CsgOptions& options) {
    return boolean(false, true, operands, options);
}

Mesh convex_hull(std::span<const Vec3> points) {
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::vector<K::Point_3> input;
    for (const Vec3& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return {};
        input.emplace_back(p.x, p.y, p.z);
    }
    if (input.size() < 4) return {};
    CGAL::Surface_mesh<K::Point_3> hull;
    CGAL::convex_hull_3(input.begin(), input.end(), hull);
    Mesh out;
    if (hull.number_of_faces() < 4) return out;  // the points lie on one plane or one line
    std::vector<std::uint32_t> index(hull.number_of_vertices(), UINT32_MAX);
    for (const auto v : hull.vertices()) {
        index[v.idx()] = static_cast<std::uint32_t>(out.positions.size());
        const K::Point_3& p = hull.point(v);
        out.positions.push_back({p.x(), p.y(), p.z()});
    }
    for (const auto f : hull.faces()) {
        std::size_t corners = 0;
        for (const auto v : CGAL::vertices_around_face(hull.halfedge(f), hull)) {
            out.indices.push_back(index[v.idx()]);
            ++corners;
        }
        if (corners != 3) return {};
    }
    return out;
}

ClipResult clip(const Mesh& surface, const Solid& solid, const CsgOptions& options) {
    return guarded<ClipResult>(options, surface.indices.size() / 3 + solid.mesh.indices.size() / 3,
                               [&](auto engine) { return engine.clip(surface, solid, options); });
}

}  // namespace zem::geometry
