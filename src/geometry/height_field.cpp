#include "geometry/height_field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace zem::geometry {

namespace {

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// 0, stride, 2 stride, ..., and the last of `count`.
std::vector<std::uint32_t> sampled(std::uint32_t count, std::uint32_t stride) {
    std::vector<std::uint32_t> kept;
    for (std::uint64_t i = 0; i + 1 < count; i += stride) kept.push_back(static_cast<std::uint32_t>(i));
    kept.push_back(count - 1);
    return kept;
}

// Writes the triangles of the grid's points into a mesh, each cut at the
// water level: a smooth mesh shares its points (a cut point is shared by
// the two triangles of its edge), a flat one gives each triangle its own.
class Writer {
public:
    Writer(const std::vector<Vec3>& points, const std::vector<Vec3>& normals, bool smooth, double water, Mesh& mesh)
        : points_(points), normals_(normals), smooth_(smooth), water_(water), mesh_(mesh) {
        if (smooth_) shared_.assign(points_.size(), unset);
    }

    void triangle(std::array<std::uint32_t, 3> corners) {
        // Above: over the water, or anywhere where no water cuts. A point at
        // the water level counts as below, so that no piece of no area is cut
        // off at it.
        const auto above = [&](std::uint32_t i) { return water_ <= 0 || points_[i].y > water_; };
        const int count = int{above(corners[0])} + int{above(corners[1])} + int{above(corners[2])};
        if (count == 0) return;
        const Vec3 face =
            normalized(cross(points_[corners[1]] - points_[corners[0]], points_[corners[2]] - points_[corners[0]]));
        if (count == 3) {
            emit({point(corners[0]), point(corners[1]), point(corners[2])}, face);
            return;
        }
        // The polygon of the part above: the corners above, and a point on
        // each edge that crosses the water level, in the triangle's order.
        std::array<std::uint32_t, 4> polygon{};
        std::size_t size = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t p = corners[k], q = corners[(k + 1) % 3];
            if (above(p)) polygon[size++] = point(p);
            if (above(p) != above(q)) polygon[size++] = cut(p, q);
        }
        emit({polygon[0], polygon[1], polygon[2]}, face);
        if (size == 4) emit({polygon[0], polygon[2], polygon[3]}, face);
    }

private:
    static constexpr std::uint32_t unset = UINT32_MAX;

    // The index of a grid point in the mesh: one for all its triangles
    // where smooth, a new one for each where flat.
    std::uint32_t point(std::uint32_t grid) {
        if (!smooth_) return add(points_[grid], {});
        if (shared_[grid] == unset) shared_[grid] = add(points_[grid], normals_[grid]);
        return shared_[grid];
    }

    // The point of edge (p, q) at the water level, computed from the edge's
    // ends in one order so that both triangles of the edge meet there.
    std::uint32_t cut(std::uint32_t p, std::uint32_t q) {
        if (p > q) std::swap(p, q);
        const std::uint64_t key = std::uint64_t{p} << 32 | q;
        if (smooth_) {
            if (const auto found = cuts_.find(key); found != cuts_.end()) return found->second;
        }
        const Vec3 a = points_[p], b = points_[q];
        const double t = (water_ - a.y) / (b.y - a.y);  // b.y != a.y: one is below, one not
        Vec3 at = a + (b - a) * t;
        at.y = water_;
        if (!smooth_) return add(at, {});
        const std::uint32_t index = add(at, normalized(normals_[p] * (1 - t) + normals_[q] * t));
        cuts_.emplace(key, index);
        return index;
    }

    std::uint32_t add(Vec3 position, Vec3 normal) {
        mesh_.positions.push_back(position);
        mesh_.normals.push_back(normal);
        return static_cast<std::uint32_t>(mesh_.positions.size() - 1);
    }

    void emit(std::array<std::uint32_t, 3> corners, Vec3 face) {
        for (const std::uint32_t c : corners) {
            mesh_.indices.push_back(c);
            if (!smooth_) mesh_.normals[c] = face;
        }
    }

    const std::vector<Vec3>& points_;
    const std::vector<Vec3>& normals_;
    bool smooth_;
    double water_;
    Mesh& mesh_;
    std::vector<std::uint32_t> shared_;
    std::unordered_map<std::uint64_t, std::uint32_t> cuts_;
};

}  // namespace

Mesh height_field_solid(const Mesh& surface, double water_level, double depth) {
    Mesh solid;
    if (surface.indices.empty() || !(depth > 0)) return solid;
    const double bottom = std::max(water_level, 0.0) - depth;
    const auto n = static_cast<std::uint32_t>(surface.positions.size());
    solid.positions = surface.positions;
    for (const Vec3& p : surface.positions) solid.positions.push_back({p.x, bottom, p.z});
    solid.indices = surface.indices;
    // The bottom: each triangle of the surface beneath it, turned down.
    for (std::size_t t = 0; t < surface.triangle_count(); ++t) {
        const std::uint32_t* c = &surface.indices[3 * t];
        solid.indices.insert(solid.indices.end(), {c[2] + n, c[1] + n, c[0] + n});
    }
    // The walls: down from each edge of the surface that one triangle
    // alone has, the outline of the unit square and of the water's cut.
    std::unordered_map<std::uint64_t, int> uses;
    const auto key = [](std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; };
    for (std::size_t t = 0; t < surface.triangle_count(); ++t)
        for (std::size_t k = 0; k < 3; ++k)
            ++uses[key(surface.indices[3 * t + k], surface.indices[3 * t + (k + 1) % 3])];
    for (std::size_t t = 0; t < surface.triangle_count(); ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t p = surface.indices[3 * t + k], q = surface.indices[3 * t + (k + 1) % 3];
            if (uses.contains(key(q, p))) continue;
            solid.indices.insert(solid.indices.end(), {q, p, p + n, q, p + n, q + n});
        }
    // Normals of the faces' directions, for whoever reads them: CSG takes
    // the faces alone.
    solid.normals.assign(solid.positions.size(), Vec3{0, 1, 0});
    for (std::uint32_t i = n; i < 2 * n; ++i) solid.normals[i] = {0, -1, 0};
    return solid;
}

HeightFieldMesh height_field(const HeightGrid& grid, const HeightFieldOptions& options) {
    HeightFieldMesh result;
    if (grid.columns < 2 || grid.rows < 2 || !(grid.max > 0) ||
        grid.values.size() != std::size_t{grid.columns} * grid.rows) {
        return result;
    }
    const std::uint64_t most = std::max<std::uint64_t>(options.most_triangles, 2);
    const std::uint64_t cells_across = grid.columns - 1, cells_down = grid.rows - 1;
    // The stride grows until the sampled cells fit; at the larger side's
    // count of cells there is one cell, two triangles.
    while (2 * ceil_div(cells_across, result.stride) * ceil_div(cells_down, result.stride) > most) ++result.stride;
    const std::vector<std::uint32_t> columns = sampled(grid.columns, result.stride);
    const std::vector<std::uint32_t> rows = sampled(grid.rows, result.stride);
    const std::size_t across = columns.size(), down = rows.size();

    std::vector<Vec3> points(across * down);
    for (std::size_t j = 0; j < down; ++j)
        for (std::size_t i = 0; i < across; ++i) {
            const std::uint16_t value = grid.values[std::size_t{rows[j]} * grid.columns + columns[i]];
            points[j * across + i] = {static_cast<double>(columns[i]) / static_cast<double>(cells_across),
                                      value / grid.max,
                                      1 - static_cast<double>(rows[j]) / static_cast<double>(cells_down)};
        }
    // Two triangles a cell, both up, split from (c, r) to (c + 1, r + 1).
    const auto cell_triangles = [&](std::size_t i, std::size_t j) {
        const auto at = [&](std::size_t c, std::size_t r) { return static_cast<std::uint32_t>(r * across + c); };
        return std::array<std::array<std::uint32_t, 3>, 2>{
            {{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, {at(i, j), at(i + 1, j + 1), at(i, j + 1)}}};
    };
    std::vector<Vec3> normals;
    if (options.smooth) {
        normals.assign(points.size(), Vec3{});
        for (std::size_t j = 0; j + 1 < down; ++j)
            for (std::size_t i = 0; i + 1 < across; ++i)
                for (const auto& t : cell_triangles(i, j)) {
                    // Weighted by area: the cells' sizes in x and z may differ
                    // where the last sampled cell is shorter.
                    const Vec3 face = cross(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]);
                    for (const std::uint32_t c : t) normals[c] = normals[c] + face;
                }
        for (Vec3& n : normals) n = normalized(n);
    }

    Mesh& mesh = result.mesh;
    const std::size_t triangles = 2 * (across - 1) * (down - 1);
    mesh.indices.reserve(3 * triangles);
    mesh.positions.reserve(options.smooth ? points.size() : 3 * triangles);
    mesh.normals.reserve(mesh.positions.capacity());
    // A grid point at the water level itself would be where the pieces
    // around it meet in a point alone (a solid of them would pinch there):
    // the water is raised past every grid point, by a billionth of the
    // field's height.
    double water = options.water_level;
    const auto at_water = [&] {
        return std::any_of(points.begin(), points.end(), [&](const Vec3& p) { return p.y == water; });
    };
    if (water > 0 && at_water()) {
        water += 1e-9;
        while (at_water()) water = std::nextafter(water, 2.0);
    }
    Writer writer(points, normals, options.smooth, water, mesh);
    for (std::size_t j = 0; j + 1 < down; ++j)
        for (std::size_t i = 0; i + 1 < across; ++i)
            for (const auto& t : cell_triangles(i, j)) writer.triangle(t);
    return result;
}

}  // namespace zem::geometry
