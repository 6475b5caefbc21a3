#include "geometry/iso_surface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zem::geometry {

namespace {

// The most triangles a mesh may have; past it the grid is made twice as
// coarse, a few times, before the mesher gives up.
constexpr std::size_t most_triangles = std::size_t{1} << 22;
constexpr int coarsenings = 3;
// Layers of cubes in one slab: enough that a slab's work outweighs its
// start, few enough that many slabs share the threads.
constexpr std::uint32_t slab_layers = 4;
// Halvings of an edge's bracket around the surface: a thousandth of it.
constexpr int bisections = 10;
// How near an edge's end a surface point may lie, as a fraction of the
// edge: two points of the mesh never coincide.
constexpr double end_margin = 1e-6;

// A tetrahedron's vertices, as corners of the unit cube (bit 0 u, bit 1 v,
// bit 2 w), in positive orientation: the six of the cube's main diagonal,
// one per order of the axes, so that the faces of neighbouring cubes are
// cut alike.
using Tet = std::array<int, 4>;
constexpr std::array<Tet, 6> tets = [] {
    std::array<Tet, 6> result{};
    constexpr int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (int t = 0; t < 6; ++t) {
        const int first = 1 << orders[t][0];
        const int second = first | (1 << orders[t][1]);
        // The first three orders are even and the path 0, first, second, 7
        // is positive; the odd ones are made positive by swapping the last two.
        result[static_cast<std::size_t>(t)] = t < 3 ? Tet{0, first, second, 7} : Tet{0, first, 7, second};
    }
    return result;
}();

// The triangles of a tetrahedron for each set of its vertices inside (bit
// k for vertex k), each a triple of edges (pairs of vertices), facing out.
struct TetCase {
    int count = 0;
    std::array<std::array<std::array<int, 2>, 3>, 2> triangles{};
};
constexpr std::array<TetCase, 16> tet_cases = [] {
    constexpr int even[12][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 3, 2, 0},
                                 {2, 0, 1, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 2, 1, 0}};
    std::array<TetCase, 16> result{};
    for (int mask = 1; mask < 15; ++mask) {
        const int inside = (mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1) + (mask >> 3 & 1);
        for (const auto& p : even) {
            const auto in = [&](int k) { return (mask >> p[k] & 1) != 0; };
            TetCase& c = result[static_cast<std::size_t>(mask)];
            const int a = p[0], b = p[1], cc = p[2], d = p[3];
            if (inside == 1 && in(0)) {
                c.count = 1;
                c.triangles[0] = {{{a, b}, {a, cc}, {a, d}}};
            } else if (inside == 3 && !in(0)) {
                c.count = 1;
                c.triangles[0] = {{{a, b}, {a, d}, {a, cc}}};
            } else if (inside == 2 && in(0) && in(1)) {
                c.count = 2;
                c.triangles[0] = {{{a, cc}, {a, d}, {b, d}}};
                c.triangles[1] = {{{a, cc}, {b, d}, {b, cc}}};
            } else {
                continue;
            }
            break;
        }
    }
    return result;
}();

// The grid: points origin + (i u_step, j v_step, k w_step) in the mesher's
// own axes (u, v, w), a cyclic turn of (x, y, z) that puts the box's
// longest side along w, the slabs' axis, so that a layer of samples is
// small. A cyclic turn keeps the orientation of the triangles.
struct Grid {
    std::array<int, 3> axis{};  // the world axis of u, v and w
    Vec3 origin, step;          // in (u, v, w)
    Vec3 low, high;             // the box, in (u, v, w)
    std::uint32_t cells[3] = {};

    std::uint64_t cell_count() const { return std::uint64_t{cells[0]} * cells[1] * cells[2]; }
    Vec3 point(std::uint32_t i, std::uint32_t j, std::uint32_t k) const {
        return {origin.x + i * step.x, origin.y + j * step.y, origin.z + k * step.z};
    }
    Vec3 world(Vec3 p) const {
        double out[3];
        out[axis[0]] = p.x;
        out[axis[1]] = p.y;
        out[axis[2]] = p.z;
        return {out[0], out[1], out[2]};
    }
    Vec3 world_direction(int internal_axis, double sign) const {
        double out[3] = {0, 0, 0};
        out[axis[static_cast<std::size_t>(internal_axis)]] = sign;
        return {out[0], out[1], out[2]};
    }
};

double component(Vec3 p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Cubes of edge `cell` along each side, the box's walls in the middle of
// the first and last cube: n cubes span the side plus one cube.
Grid grid_of(const Box& box, double cell) {
    Grid g;
    const Vec3 extent = box.max - box.min;
    int longest = 0;
    for (int a = 1; a < 3; ++a)
        if (component(extent, a) > component(extent, longest)) longest = a;
    g.axis = {(longest + 1) % 3, (longest + 2) % 3, longest};
    double origin[3], step[3], low[3], high[3];
    for (int k = 0; k < 3; ++k) {
        const int a = g.axis[static_cast<std::size_t>(k)];
        const double lo = component(box.min, a), hi = component(box.max, a);
        const double cuts = std::max(1.0, std::ceil((hi - lo) / cell));
        step[k] = (hi - lo) / cuts;
        origin[k] = lo - step[k] / 2;
        low[k] = lo;
        high[k] = hi;
        g.cells[k] = static_cast<std::uint32_t>(cuts) + 1;
    }
    g.origin = {origin[0], origin[1], origin[2]};
    g.step = {step[0], step[1], step[2]};
    g.low = {low[0], low[1], low[2]};
    g.high = {high[0], high[1], high[2]};
    return g;
}

// The cubes a side of this length cut at this edge would make, without
// overflow for any finite ratio.
double cells_for(const Box& box, double cell) {
    const Vec3 e = box.max - box.min;
    return (std::max(1.0, std::ceil(e.x / cell)) + 1) * (std::max(1.0, std::ceil(e.y / cell)) + 1) *
           (std::max(1.0, std::ceil(e.z / cell)) + 1);
}

// Runs `work` on `threads` threads at once (the calling one among them,
// at most `tasks` of them) and returns when all have; then rethrows what
// the first of them threw.
template <class Work>
void parallel(unsigned threads, std::size_t tasks, const Work& work) {
    const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(threads, tasks));
    std::vector<std::exception_ptr> errors(count);
    const auto run = [&](std::size_t n) {
        try {
            work();
        } catch (...) {
            errors[n] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t n = 1; n < count; ++n) {
        try {
            pool.emplace_back(run, n);
        } catch (const std::system_error&) {
            break;  // as many as the system gives
        }
    }
    run(0);
    for (std::thread& t : pool) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

struct SlabVertex {
    Vec3 position, normal;  // world
    std::uint64_t key;      // the grid edge it lies on
    std::uint8_t walls;     // bit 2a + side: lies on that wall (a an internal axis, side 1 for high)
};

struct Slab {
    std::vector<SlabVertex> vertices;
    std::vector<std::uint32_t> indices;  // into vertices
};

class Mesher {
public:
    Mesher(const IsoField& field, const Grid& grid, std::atomic<std::size_t>& triangles)
        : field_(field), grid_(grid), triangles_(triangles) {}

    // The slab of cube layers [first, last) along w; false where the mesh
    // passed most_triangles.
    bool make(std::uint32_t first, std::uint32_t last, Slab& slab);

private:
    double field_at(Vec3 internal) const {
        const double f = field_.value(grid_.world(internal));
        return std::isnan(f) ? HUGE_VAL : f;
    }
    // max(field, distance to the box): negative inside both.
    double solid_at(Vec3 p) const {
        double d = -HUGE_VAL;
        for (int a = 0; a < 3; ++a) {
            const double c = component(p, a);
            d = std::max({d, component(grid_.low, a) - c, c - component(grid_.high, a)});
        }
        return std::max(field_at(p), d);
    }
    std::uint32_t vertex(std::uint32_t i, std::uint32_t j, std::uint32_t k, int low_corner, int dir, double va,
                         double vb, Slab& slab);
    Vec3 normal_at(Vec3 internal) const;

    const IsoField& field_;
    const Grid& grid_;
    std::atomic<std::size_t>& triangles_;
    std::unordered_map<std::uint64_t, std::uint32_t> made_;
};

Vec3 Mesher::normal_at(Vec3 internal) const {
    const Vec3 p = grid_.world(internal);
    Vec3 g;
    if (field_.gradient) {
        g = field_.gradient(p);
    } else {
        const double h = 1e-3 * std::min({grid_.step.x, grid_.step.y, grid_.step.z});
        const auto at = [&](Vec3 q) { return field_.value(q); };
        g = {at(p + Vec3{h, 0, 0}) - at(p - Vec3{h, 0, 0}), at(p + Vec3{0, h, 0}) - at(p - Vec3{0, h, 0}),
             at(p + Vec3{0, 0, h}) - at(p - Vec3{0, 0, h})};
    }
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z)) return {};
    // Scaled first, so that a gradient near the largest doubles keeps its direction.
    const double largest = std::max({std::abs(g.x), std::abs(g.y), std::abs(g.z)});
    return largest > 0 ? normalized(g / largest) : Vec3{};
}

// The point where the solid's sign changes along the grid edge from point
// (i, j, k) + low_corner to that + dir, found always from the lower end so
// that every slab that meets the edge finds it alike.
std::uint32_t Mesher::vertex(std::uint32_t i, std::uint32_t j, std::uint32_t k, int low_corner, int dir, double va,
                             double vb, Slab& slab) {
    const std::uint32_t pi = i + (low_corner & 1), pj = j + (low_corner >> 1 & 1), pk = k + (low_corner >> 2 & 1);
    const std::uint64_t point = (std::uint64_t{pk} * (grid_.cells[1] + 1) + pj) * (grid_.cells[0] + 1) + pi;
    const std::uint64_t key = point * 8 + static_cast<std::uint64_t>(dir);
    const auto [at, inserted] = made_.try_emplace(key, static_cast<std::uint32_t>(slab.vertices.size()));
    if (!inserted) return at->second;

    const Vec3 a = grid_.point(pi, pj, pk);
    const Vec3 b = grid_.point(pi + (dir & 1), pj + (dir >> 1 & 1), pk + (dir >> 2 & 1));
    const bool a_inside = va < 0;
    double t0 = 0, t1 = 1, v0 = va, v1 = vb;
    for (int n = 0; n < bisections; ++n) {
        const double tm = (t0 + t1) / 2;
        const double vm = solid_at(a + (b - a) * tm);
        if ((vm < 0) == a_inside) {
            t0 = tm;
            v0 = vm;
        } else {
            t1 = tm;
            v1 = vm;
        }
    }
    double t = (t0 + t1) / 2;
    if (std::isfinite(v0) && std::isfinite(v1) && v0 != v1) t = t0 + (t1 - t0) * (v0 / (v0 - v1));
    t = std::clamp(t, end_margin, 1 - end_margin);

    // A wall crossed within the final bracket holds the point where the
    // field is inside there: the point is put on the wall exactly.
    std::uint8_t walls = 0;
    double wall_t = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const double ca = component(a, axis), cb = component(b, axis);
        if (ca == cb) continue;
        for (int side = 0; side < 2; ++side) {
            const double wall = component(side == 0 ? grid_.low : grid_.high, axis);
            const double tw = (wall - ca) / (cb - ca);
            if (tw > 0 && tw < 1 && std::abs(tw - t) <= (t1 - t0)) {
                walls |= static_cast<std::uint8_t>(1u << (2 * axis + side));
                wall_t = tw;
            }
        }
    }
    if (walls != 0 && !(field_at(a + (b - a) * wall_t) < 0)) walls = 0;
    Vec3 p = a + (b - a) * (walls != 0 ? wall_t : t);
    double c[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            if (walls >> (2 * axis + side) & 1) c[axis] = component(side == 0 ? grid_.low : grid_.high, axis);
    p = {c[0], c[1], c[2]};
    slab.vertices.push_back({grid_.world(p), normal_at(p), key, walls});
    return at->second;
}

bool Mesher::make(std::uint32_t first, std::uint32_t last, Slab& slab) {
    made_.clear();
    const std::uint32_t nu = grid_.cells[0], nv = grid_.cells[1];
    const std::size_t row = std::size_t{nu} + 1, layer = row * (std::size_t{nv} + 1);
    std::vector<double> lower(layer), upper(layer);
    const auto sample = [&](std::uint32_t k, std::vector<double>& values) {
        for (std::uint32_t j = 0; j <= nv; ++j)
            for (std::uint32_t i = 0; i <= nu; ++i) values[j * row + i] = solid_at(grid_.point(i, j, k));
    };
    sample(first, lower);
    std::size_t made = 0;
    for (std::uint32_t k = first; k < last; ++k) {
        sample(k + 1, upper);
        for (std::uint32_t j = 0; j < nv; ++j) {
            for (std::uint32_t i = 0; i < nu; ++i) {
                double v[8];
                int inside = 0;
                for (int c = 0; c < 8; ++c) {
                    const std::vector<double>& values = (c & 4) ? upper : lower;
                    v[c] = values[(j + (c >> 1 & 1)) * row + i + (c & 1)];
                    inside |= (v[c] < 0 ? 1 : 0) << c;
                }
                if (inside == 0 || inside == 255) continue;
                for (const Tet& tet : tets) {
                    int mask = 0;
                    for (int n = 0; n < 4; ++n) mask |= (inside >> tet[static_cast<std::size_t>(n)] & 1) << n;
                    const TetCase& tc = tet_cases[static_cast<std::size_t>(mask)];
                    for (int t = 0; t < tc.count; ++t) {
                        for (const auto& edge : tc.triangles[static_cast<std::size_t>(t)]) {
                            int ca = tet[static_cast<std::size_t>(edge[0])];
                            int cb = tet[static_cast<std::size_t>(edge[1])];
                            if ((ca & cb) != ca) std::swap(ca, cb);  // ca the lower corner
                            slab.indices.push_back(vertex(i, j, k, ca, ca ^ cb, v[ca], v[cb], slab));
                        }
                        ++made;
                    }
                }
            }
        }
        if (triangles_.fetch_add(made) + made > most_triangles) return false;
        made = 0;
        std::swap(lower, upper);
    }
    return true;
}

// The slabs joined in order: the points of a slab's lowest plane are those
// of the plane above the slab before it.
Mesh joined(std::vector<Slab>& slabs, const Grid& grid) {
    Mesh mesh;
    std::size_t vertices = 0, indices = 0;
    for (const Slab& s : slabs) {
        vertices += s.vertices.size();
        indices += s.indices.size();
    }
    mesh.positions.reserve(vertices);
    mesh.normals.reserve(vertices);
    mesh.indices.reserve(indices);
    std::vector<std::uint8_t> walls;
    walls.reserve(vertices);
    const std::uint64_t plane = std::uint64_t{grid.cells[0] + 1} * (grid.cells[1] + 1);
    std::unordered_map<std::uint64_t, std::uint32_t> above, next_above;
    std::vector<std::uint32_t> global;
    for (std::size_t s = 0; s < slabs.size(); ++s) {
        const std::uint64_t bottom = s * slab_layers,
                            top = std::min<std::uint64_t>(bottom + slab_layers, grid.cells[2]);
        global.assign(slabs[s].vertices.size(), 0);
        next_above.clear();
        for (std::size_t n = 0; n < slabs[s].vertices.size(); ++n) {
            const SlabVertex& v = slabs[s].vertices[n];
            const std::uint64_t layer = (v.key / 8) / plane;
            const bool flat = (v.key & 4) == 0;
            if (flat && layer == bottom && s > 0) {
                const auto found = above.find(v.key);
                if (found != above.end()) {
                    global[n] = found->second;
                    continue;
                }
            }
            global[n] = static_cast<std::uint32_t>(mesh.positions.size());
            mesh.positions.push_back(v.position);
            mesh.normals.push_back(v.normal);
            walls.push_back(v.walls);
            if (flat && layer == top) next_above.emplace(v.key, global[n]);
        }
        for (const std::uint32_t index : slabs[s].indices) mesh.indices.push_back(global[index]);
        std::swap(above, next_above);
        slabs[s] = Slab{};
    }

    // Wall faces: those whose points lie on one wall, made of points of
    // their own with the wall's normal.
    const std::size_t count = mesh.indices.size() / 3;
    mesh.materials.assign(count, iso_surface_material);
    std::map<std::pair<std::uint32_t, int>, std::uint32_t> wall_points;
    for (std::size_t t = 0; t < count; ++t) {
        std::uint32_t* c = &mesh.indices[3 * t];
        const std::uint8_t common = walls[c[0]] & walls[c[1]] & walls[c[2]];
        if (common == 0) continue;
        int bit = 0;
        while ((common >> bit & 1) == 0) ++bit;
        mesh.materials[t] = iso_wall_material;
        const Vec3 normal = grid.world_direction(bit / 2, bit % 2 == 0 ? -1 : 1);
        for (int k = 0; k < 3; ++k) {
            const auto [at, inserted] =
                wall_points.try_emplace({c[k], bit}, static_cast<std::uint32_t>(mesh.positions.size()));
            if (inserted) {
                const Vec3 p = mesh.positions[c[k]];
                mesh.positions.push_back(p);
                mesh.normals.push_back(normal);
            }
            c[k] = at->second;
        }
    }

    // Points where the field gave no direction take their faces'.
    std::vector<Vec3> sums;
    for (std::size_t t = 0; t < count; ++t) {
        const std::uint32_t* c = &mesh.indices[3 * t];
        if (mesh.normals[c[0]] != Vec3{} && mesh.normals[c[1]] != Vec3{} && mesh.normals[c[2]] != Vec3{}) continue;
        if (sums.empty()) sums.assign(mesh.positions.size(), Vec3{});
        const Vec3 n = cross(mesh.positions[c[1]] - mesh.positions[c[0]], mesh.positions[c[2]] - mesh.positions[c[0]]);
        for (int k = 0; k < 3; ++k) sums[c[k]] = sums[c[k]] + n;
    }
    for (std::size_t n = 0; n < sums.size(); ++n) {
        if (mesh.normals[n] != Vec3{}) continue;
        mesh.normals[n] = normalized(sums[n]);
        if (mesh.normals[n] == Vec3{}) mesh.normals[n] = {0, 1, 0};
    }
    return mesh;
}

// The mesh of one grid, made on `threads` threads; nothing where it passed
// most_triangles.
std::optional<Mesh> mesh_at(const IsoField& field, const Box& box, double cell, unsigned threads) {
    const Grid grid = grid_of(box, cell);
    const std::uint32_t slab_count = (grid.cells[2] + slab_layers - 1) / slab_layers;
    std::vector<Slab> slabs(slab_count);
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::size_t> triangles{0};
    std::atomic<bool> over{false};
    parallel(threads, slab_count, [&] {
        Mesher mesher(field, grid, triangles);
        for (std::uint32_t s; !over.load() && (s = next.fetch_add(1)) < slab_count;) {
            const std::uint32_t first = s * slab_layers;
            if (!mesher.make(first, std::min(first + slab_layers, grid.cells[2]), slabs[s])) over = true;
        }
    });
    if (over) return std::nullopt;
    return joined(slabs, grid);
}

bool reaches_walls(const Mesh& mesh) {
    return std::find(mesh.materials.begin(), mesh.materials.end(), iso_wall_material) != mesh.materials.end();
}

// The largest distance from a face's middle to the surface, estimated as
// |field| / |gradient| there; infinite where the field gives no gradient.
// Faces of the walls, and those whose middle lies within `skip` of a wall,
// are not counted.
double farthest_middle(const IsoField& field, const Mesh& mesh, double cell, unsigned threads, const Box& box,
                       double skip) {
    const std::size_t count = mesh.triangle_count();
    constexpr std::size_t chunk = 4096;
    const std::size_t chunks = (count + chunk - 1) / chunk;
    std::vector<double> farthest(chunks, 0);
    std::atomic<std::size_t> next{0};
    const double h = 1e-3 * cell;
    parallel(threads, chunks, [&] {
        for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
            double worst = 0;
            for (std::size_t t = c * chunk; t < std::min(count, (c + 1) * chunk); ++t) {
                const std::uint32_t* i = &mesh.indices[3 * t];
                const Vec3 m = (mesh.positions[i[0]] + mesh.positions[i[1]] + mesh.positions[i[2]]) / 3;
                if (mesh.materials[t] == iso_wall_material) continue;
                if (std::min({m.x - box.min.x, m.y - box.min.y, m.z - box.min.z, box.max.x - m.x, box.max.y - m.y,
                              box.max.z - m.z}) < skip)
                    continue;
                const double v = field.value(m);
                const Vec3 g = field.gradient ? field.gradient(m)
                                              : Vec3{field.value(m + Vec3{h, 0, 0}) - field.value(m - Vec3{h, 0, 0}),
                                                     field.value(m + Vec3{0, h, 0}) - field.value(m - Vec3{0, h, 0}),
                                                     field.value(m + Vec3{0, 0, h}) - field.value(m - Vec3{0, 0, h})} /
                                                    (2 * h);
                const double d = std::abs(v) / length(g);
                worst = std::max(worst, std::isnan(d) ? HUGE_VAL : d);
            }
            farthest[c] = worst;
        }
    });
    return farthest.empty() ? 0 : *std::max_element(farthest.begin(), farthest.end());
}

}  // namespace

IsoMesh iso_surface(const IsoField& field, const Box& box, double max_error, unsigned threads, IsoWalls walls) {
    IsoMesh result;
    const Vec3 extent = box.max - box.min;
    const bool finite = std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.min.z) &&
                        std::isfinite(box.max.x) && std::isfinite(box.max.y) && std::isfinite(box.max.z) &&
                        std::isfinite(extent.x) && std::isfinite(extent.y) && std::isfinite(extent.z);
    if (!field.value) {
        result.error = "no field";
        return result;
    }
    if (!finite || !(extent.x > 0 && extent.y > 0 && extent.z > 0)) {
        result.error = "a region that is not finite or of no size";
        return result;
    }
    if (!(max_error > 0) || !std::isfinite(max_error)) {
        result.error = "a tolerance that is not finite or not above 0";
        return result;
    }
    const double cost = std::isfinite(field.cost) && field.cost > 1 ? field.cost : 1;
    const double most_cells = std::min(static_cast<double>(iso_max_cells), iso_work_budget / cost);
    double cell = std::max(max_error, 1e-9 * length(extent));
    for (int n = 0; n < 200 && cells_for(box, cell) > most_cells; ++n) {
        cell *= std::max(1.01, std::cbrt(cells_for(box, cell) / most_cells));
        result.coarsened = true;
    }
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

    // Passes at four and at twice the edge first: where no wall is met and
    // every face's middle lies within half the error of the surface (by the
    // field's value over its gradient), the coarser mesh is kept; an empty
    // one is not, since a finer grid may meet what it missed.
    std::optional<Mesh> mesh;
    for (const double factor : {4.0, 2.0}) {
        if (result.coarsened || cells_for(box, factor * cell) > most_cells) continue;
        mesh = mesh_at(field, box, factor * cell, threads);
        const bool exact_walls = walls == IsoWalls::exact && mesh && reaches_walls(*mesh);
        const double skip = walls == IsoWalls::exact ? 0 : 1.5 * factor * cell;
        if (mesh && !mesh->indices.empty() && !exact_walls &&
            farthest_middle(field, *mesh, factor * cell, threads, box, skip) <= max_error / 2) {
            result.cell = factor * cell;
            result.mesh = std::move(*mesh);
            return result;
        }
        // Where a wall is met, the faces across the crease cut its corner by
        // up to about a cube's width: the cubes are halved.
        if (exact_walls) {
            if (cells_for(box, cell / 2) <= most_cells) cell /= 2;
            break;
        }
    }
    for (int attempt = 0; attempt <= coarsenings; ++attempt) {
        mesh = mesh_at(field, box, cell, threads);
        if (mesh) {
            result.cell = cell;
            result.mesh = std::move(*mesh);
            return result;
        }
        cell *= 2;
        result.coarsened = true;
    }
    result.error = "a surface of more than " + std::to_string(most_triangles) + " triangles at any grid tried";
    return result;
}

}  // namespace zem::geometry
