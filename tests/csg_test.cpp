// CSG on meshes: the booleans, inverse, half-spaces and clip against the
// exact solids they approximate.
//
// The test makes its own solids: boxes by hand and spheres by subdividing
// an icosahedron. Each is also known exactly, as an inside test, so a
// result is checked against a seeded Monte Carlo estimate on the exact
// shapes: its volume, and the area that each operand's material should
// cover (the part of the operand's exact surface where the result's inside
// changes across it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "geometry/csg.h"
#include "geometry/mesh.h"

namespace {

using zem::geometry::Box;
using zem::geometry::ClipResult;
using zem::geometry::CsgOptions;
using zem::geometry::CsgResult;
using zem::geometry::Kernel;
using zem::geometry::Mesh;
using zem::geometry::Solid;
using zem::geometry::Vec3;
namespace geo = zem::geometry;

constexpr double pi = std::numbers::pi;

// The options with the operands' loads on threads of their own, one per
// task, as a pool of threads may run them (in any order, at once).
CsgOptions on_threads(CsgOptions options) {
    options.parallel = [](std::size_t count, const std::function<void(std::size_t)>& task) {
        std::vector<std::thread> threads;
        std::vector<std::exception_ptr> errors(count);
        for (std::size_t i = count; i-- > 0;) {
            threads.emplace_back([&, i] {
                try {
                    task(i);
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (const std::exception_ptr& error : errors)
            if (error) std::rethrow_exception(error);
    };
    return options;
}

// --- The test's solids ------------------------------------------------------

// An axis-aligned box, each face its own four points and normal.
Mesh box_mesh(Vec3 lo, Vec3 hi, std::uint32_t material) {
    Mesh box;
    const auto corner = [&](int i) { return Vec3{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}; };
    // Counter-clockwise seen from outside: -z, +z, -y, +y, +x, -x.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {1, 3, 7, 5}, {0, 4, 6, 2}};
    const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        const auto first = static_cast<std::uint32_t>(box.positions.size());
        for (const int c : faces[f]) {
            box.positions.push_back(corner(c));
            box.normals.push_back(normals[f]);
        }
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) box.indices.push_back(first + k);
    }
    box.materials.assign(box.triangle_count(), material);
    return box;
}

// A sphere: an icosahedron with each triangle cut in four `levels` times,
// its points on a sphere; 20 * 4^levels triangles.
Mesh sphere_mesh(Vec3 center, double radius, int levels, std::uint32_t material) {
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<Vec3> points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Vec3& p : points) p = geo::normalized(p);
    std::vector<std::array<std::uint32_t, 3>> triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                           {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                           {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                           {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middle;
        const auto middle_of = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto [at, added] = middle.try_emplace(key, static_cast<std::uint32_t>(points.size()));
            if (added) points.push_back(geo::normalized(points[a] + points[b]));
            return at->second;
        };
        std::vector<std::array<std::uint32_t, 3>> finer;
        for (const auto& [a, b, c] : triangles) {
            const std::uint32_t ab = middle_of(a, b), bc = middle_of(b, c), ca = middle_of(c, a);
            finer.insert(finer.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
        }
        triangles = std::move(finer);
    }
    // The points pushed out from the unit sphere until the mesh holds the
    // sphere's volume: its faces then cross the sphere, and the surfaces
    // where two such meshes meet lie on both sides of the exact ones.
    Mesh unit;
    unit.positions = points;
    for (const auto& triangle : triangles) unit.indices.insert(unit.indices.end(), triangle.begin(), triangle.end());
    const double scale = radius * std::cbrt(4 * pi / 3 / geo::signed_volume(unit));
    Mesh sphere;
    for (const Vec3& p : points) {
        sphere.positions.push_back(center + p * scale);
        sphere.normals.push_back(p);
    }
    sphere.indices = std::move(unit.indices);
    sphere.materials.assign(sphere.triangle_count(), material);
    return sphere;
}

constexpr int sphere_levels = 4;  // 5,120 triangles, within 0.1% of the sphere's volume

// A solid known exactly: an inside test, a sampler of its surface, and its
// mesh.
struct Shape {
    enum Kind { sphere, box, plane } kind;
    Vec3 a;            // sphere: center; box: low corner; plane: normal
    Vec3 b;            // box: high corner; plane: the center of the patch sampled
    double r = 0;      // sphere: radius; plane: distance;
    double patch = 0;  // plane: the half side of the square patch sampled
    std::uint32_t material = 0;

    static Shape ball(Vec3 center, double radius, std::uint32_t material) {
        return {sphere, center, {}, radius, 0, material};
    }
    static Shape cube(Vec3 lo, Vec3 hi, std::uint32_t material) { return {box, lo, hi, 0, 0, material}; }
    // The half-space dot(p, normal) < distance, sampled on the square of
    // half side `half` around `near`'s projection.
    static Shape half(Vec3 normal, double distance, Vec3 near, double half, std::uint32_t material) {
        return {plane, normal, near, distance, half, material};
    }

    bool inside(Vec3 p) const {
        switch (kind) {
        case sphere: return geo::dot(p - a, p - a) < r * r;
        case box: return p.x > a.x && p.x < b.x && p.y > a.y && p.y < b.y && p.z > a.z && p.z < b.z;
        case plane: return geo::dot(p, a) < r;
        }
        return false;
    }

    // A point uniformly on the surface and the outward normal there; for a
    // plane, on its sampled patch.
    std::pair<Vec3, Vec3> sample(std::mt19937_64& random) const {
        std::uniform_real_distribution<double> unit(0, 1);
        switch (kind) {
        case sphere: {
            const double z = 2 * unit(random) - 1, phi = 2 * pi * unit(random), s = std::sqrt(1 - z * z);
            const Vec3 n{s * std::cos(phi), s * std::sin(phi), z};
            return {a + n * r, n};
        }
        case box: {
            const Vec3 d = b - a;
            const double areas[3] = {d.y * d.z, d.x * d.z, d.x * d.y};
            double pick = unit(random) * (areas[0] + areas[1] + areas[2]);
            int axis = pick < areas[0] ? 0 : pick < areas[0] + areas[1] ? 1 : 2;
            const bool high = unit(random) < 0.5;
            Vec3 p{a.x + d.x * unit(random), a.y + d.y * unit(random), a.z + d.z * unit(random)};
            Vec3 n{};
            double* coordinate[3] = {&p.x, &p.y, &p.z};
            double* normal[3] = {&n.x, &n.y, &n.z};
            *coordinate[axis] = high ? (axis == 0   ? b.x
                                        : axis == 1 ? b.y
                                                    : b.z)
                                     : (axis == 0   ? a.x
                                        : axis == 1 ? a.y
                                                    : a.z);
            *normal[axis] = high ? 1 : -1;
            return {p, n};
        }
        case plane: {
            const Vec3 n = geo::normalized(a);
            const Vec3 u = geo::normalized(geo::cross(n, std::fabs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
            const Vec3 v = geo::cross(n, u);
            const Vec3 base = b - n * (geo::dot(b, n) - r / geo::length(a));
            return {base + u * (patch * (2 * unit(random) - 1)) + v * (patch * (2 * unit(random) - 1)), n};
        }
        }
        return {};
    }

    double area() const {
        switch (kind) {
        case sphere: return 4 * pi * r * r;
        case box: {
            const Vec3 d = b - a;
            return 2 * (d.x * d.y + d.y * d.z + d.z * d.x);
        }
        case plane: return 4 * patch * patch;
        }
        return 0;
    }

    Solid solid(bool inverted, const Box& bounds) const {
        Solid s;
        switch (kind) {
        case sphere: s.mesh = sphere_mesh(a, r, sphere_levels, material); break;
        case box: s.mesh = box_mesh(a, b, material); break;
        case plane: EXPECT_TRUE(geo::half_space(a, r, bounds, s, material)); break;
        }
        s.inverted = inverted;
        return s;
    }
};

enum class Op { merge, intersection, difference };

struct Operand {
    Shape shape;
    bool inverted = false;
};

// Whether p is inside the exact result.
bool inside(Op op, const std::vector<Operand>& operands, Vec3 p) {
    const auto in = [&](const Operand& o) { return o.shape.inside(p) != o.inverted; };
    switch (op) {
    case Op::merge: return std::any_of(operands.begin(), operands.end(), in);
    case Op::intersection: return std::all_of(operands.begin(), operands.end(), in);
    case Op::difference: return in(operands[0]) && std::none_of(operands.begin() + 1, operands.end(), in);
    }
    return false;
}

CsgResult run(Op op, std::span<const Solid> solids, const CsgOptions& options = {}) {
    switch (op) {
    case Op::merge: return geo::merge(solids, options);
    case Op::intersection: return geo::intersection(solids, options);
    case Op::difference: return geo::difference(solids, options);
    }
    return {};
}

// The area of the triangles of each material.
std::map<std::uint32_t, double> area_by_material(const Mesh& mesh) {
    std::map<std::uint32_t, double> area;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const Vec3 a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
                   c = mesh.positions[mesh.indices[3 * t + 2]];
        area[mesh.materials.empty() ? 0 : mesh.materials[t]] += geo::length(geo::cross(b - a, c - a)) / 2;
    }
    return area;
}

// Every corner's normal has length 1 and lies on the side its triangle
// faces: the normals turn with the faces.
::testing::AssertionResult normals_face_with_triangles(const Mesh& mesh) {
    if (mesh.normals.size() != mesh.positions.size())
        return ::testing::AssertionFailure() << "not one normal per point";
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const std::uint32_t* i = &mesh.indices[3 * t];
        const Vec3 face =
            geo::cross(mesh.positions[i[1]] - mesh.positions[i[0]], mesh.positions[i[2]] - mesh.positions[i[0]]);
        if (geo::length(face) < 1e-12) continue;  // a sliver has no direction to compare
        for (int k = 0; k < 3; ++k) {
            const Vec3 n = mesh.normals[i[k]];
            if (std::fabs(geo::length(n) - 1) > 1e-9)
                return ::testing::AssertionFailure() << "a normal of length " << geo::length(n);
            if (geo::dot(n, geo::normalized(face)) < 0.2) {
                return ::testing::AssertionFailure()
                       << "triangle " << t << " corner " << k << ": normal against its face";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// --- The booleans against the exact solids ------------------------------------

struct Case {
    const char* name;
    Op op;
    std::vector<Operand> operands;
};

Shape ball_a() { return Shape::ball({0, 0, 0}, 1.0, 1); }
Shape ball_b() { return Shape::ball({0.9, 0.3, 0.1}, 0.8, 2); }
Shape ball_c() { return Shape::ball({-0.4, 0.7, -0.3}, 0.6, 3); }
Shape box_a() { return Shape::cube({-0.3, -0.5, -0.6}, {1.4, 0.6, 0.7}, 4); }
Shape box_b() { return Shape::cube({-1.2, -0.2, -0.25}, {0.2, 1.5, 0.35}, 5); }

std::vector<Case> cases() {
    return {
        {"merge of two spheres", Op::merge, {{ball_a()}, {ball_b()}}},
        {"intersection of two spheres", Op::intersection, {{ball_a()}, {ball_b()}}},
        {"sphere minus sphere", Op::difference, {{ball_a()}, {ball_b()}}},
        {"merge of a sphere and a box", Op::merge, {{ball_a()}, {box_a()}}},
        {"intersection of a box and a sphere", Op::intersection, {{box_a()}, {ball_a()}}},
        {"box minus sphere", Op::difference, {{box_a()}, {ball_b()}}},
        {"merge of two boxes", Op::merge, {{box_a()}, {box_b()}}},
        {"merge of three spheres", Op::merge, {{ball_a()}, {ball_b()}, {ball_c()}}},
        {"intersection of two spheres and a box", Op::intersection, {{ball_a()}, {ball_b()}, {box_a()}}},
        {"sphere minus a sphere and a box", Op::difference, {{ball_a()}, {ball_b()}, {box_b()}}},
        {"sphere minus a box inside it",
         Op::difference,
         {{ball_a()}, {Shape::cube({-0.3, -0.2, -0.1}, {0.2, 0.3, 0.4}, 6)}}},
        // Inverse: inside intersection and difference, and results that are
        // themselves unbounded.
        {"intersection with an inverse sphere", Op::intersection, {{ball_a()}, {ball_b(), true}}},
        {"intersection of a box and an inverse sphere", Op::intersection, {{box_a()}, {ball_a(), true}}},
        {"sphere minus an inverse sphere", Op::difference, {{ball_a()}, {ball_b(), true}}},
        {"intersection of two inverse spheres", Op::intersection, {{ball_a(), true}, {ball_b(), true}}},
        {"merge with an inverse sphere", Op::merge, {{ball_a()}, {ball_b(), true}}},
        {"merge of two inverse solids", Op::merge, {{ball_a(), true}, {box_a(), true}}},
        {"inverse sphere minus a sphere", Op::difference, {{ball_a(), true}, {ball_b()}}},
        {"mixed intersection", Op::intersection, {{ball_a()}, {ball_c(), true}, {box_a()}, {ball_b(), true}}},
        // Half-spaces.
        {"sphere cut by a plane", Op::intersection, {{ball_a()}, {Shape::half({0, 1, 0}, 0.3, {0, 0, 0}, 1.2, 7)}}},
        {"sphere minus a tilted half-space",
         Op::difference,
         {{ball_a()}, {Shape::half({1, 2, -0.5}, 0.4, {0, 0, 0}, 1.5, 7)}}},
        {"sphere cut by an inverse plane",
         Op::intersection,
         {{ball_a()}, {Shape::half({0.3, -1, 0.2}, -0.2, {0, 0, 0}, 1.5, 7), true}}},
        {"box cut by two planes",
         Op::intersection,
         {{box_a()},
          {Shape::half({1, 1, 0}, 0.5, {0.5, 0, 0}, 1.8, 7)},
          {Shape::half({0, 0, -2}, 0.6, {0.5, 0, 0}, 1.8, 8)}}},
    };
}

// A box that holds the exact result, or its complement when that is the
// bounded one, from the exact shapes alone: the intersection of the boxes
// of the operands that bound it, or the union of those it is made of.
Box region_of(const Case& c) {
    const auto box_of = [](const Shape& s) -> Box {
        switch (s.kind) {
        case Shape::sphere: return {s.a - Vec3{s.r, s.r, s.r}, s.a + Vec3{s.r, s.r, s.r}};
        case Shape::box: return {s.a, s.b};
        case Shape::plane: return {{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL, HUGE_VAL}};
        }
        return {};
    };
    const auto meet = [](const Box& a, const Box& b) -> Box {
        return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y), std::max(a.min.z, b.min.z)},
                {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y), std::min(a.max.z, b.max.z)}};
    };
    // Each operand as it acts: a difference intersects the complements of
    // all but its first operand.
    std::vector<std::pair<Shape, bool>> acting;  // shape, complemented
    for (std::size_t i = 0; i < c.operands.size(); ++i)
        acting.emplace_back(c.operands[i].shape, c.operands[i].inverted != (c.op == Op::difference && i > 0));
    const bool merge = c.op == Op::merge;
    // A merge is bounded by the union of its operands when none is
    // complemented, else its complement by the intersection of the
    // complemented ones; an intersection the other way round.
    bool any_bounding = false;
    for (const auto& [shape, complemented] : acting) any_bounding = any_bounding || complemented == merge;
    Box region{{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, {HUGE_VAL, HUGE_VAL, HUGE_VAL}};
    if (any_bounding) {
        for (const auto& [shape, complemented] : acting)
            if (complemented == merge) region = meet(region, box_of(shape));
    } else {
        region = Box{};
        for (const auto& [shape, complemented] : acting) region = geo::united(region, box_of(shape));
    }
    const Vec3 grow{0.01, 0.01, 0.01};
    return {region.min - grow, region.max + grow};
}

// One case of the table with one kernel.
class CsgAgainstExactSolids : public ::testing::TestWithParam<std::tuple<Kernel, std::size_t>> {};

TEST_P(CsgAgainstExactSolids, VolumesMaterialsAndClosedness) {
    CsgOptions options;
    options.kernel = std::get<0>(GetParam());
    {
        const Case c = cases()[std::get<1>(GetParam())];
        // The bounds of the bounded operands, for the half-spaces.
        Box bounds;
        for (const Operand& o : c.operands)
            if (o.shape.kind != Shape::plane)
                bounds = geo::united(bounds, geo::bounding_box(o.shape.solid(false, {}).mesh));
        std::vector<Solid> solids;
        for (const Operand& o : c.operands) solids.push_back(o.shape.solid(o.inverted, bounds));

        const CsgResult result = run(c.op, solids, options);
        ASSERT_TRUE(result.ok()) << result.error;
        const Mesh& mesh = result.solid.mesh;
        // Unbounded exactly when a far point is inside.
        const bool unbounded = inside(c.op, c.operands, {1e3, 2e3, 3e3});
        EXPECT_EQ(result.solid.inverted, unbounded);
        ASSERT_GT(mesh.triangle_count(), 0u);
        EXPECT_TRUE(geo::is_closed(mesh));
        EXPECT_TRUE(normals_face_with_triangles(mesh));

        // The mesh's volume: of the result, or of its bounded complement.
        const Box region = region_of(c);
        ASSERT_FALSE(region.empty());
        ASSERT_LT(region.max.x - region.min.x, 10);
        const Vec3 size = region.max - region.min;
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> unit(0, 1);
        const int samples = 2'000'000;
        int hits = 0;
        for (int s = 0; s < samples; ++s) {
            const Vec3 p{region.min.x + size.x * unit(random), region.min.y + size.y * unit(random),
                         region.min.z + size.z * unit(random)};
            hits += inside(c.op, c.operands, p) != unbounded;
        }
        const double expected_volume = size.x * size.y * size.z * hits / samples;
        EXPECT_NEAR(geo::signed_volume(mesh), expected_volume, 0.01 * expected_volume);

        // Each material covers the part of its operand's surface across
        // which the result's inside changes.
        const std::map<std::uint32_t, double> areas = area_by_material(mesh);
        double total = 0;
        for (const auto& [material, area] : areas) total += area;
        std::map<std::uint32_t, double> expected;
        for (const Operand& o : c.operands) {
            const int surface_samples = 1'000'000;
            int on = 0;
            for (int s = 0; s < surface_samples; ++s) {
                const auto [p, n] = o.shape.sample(random);
                on += inside(c.op, c.operands, p - n * 1e-7) != inside(c.op, c.operands, p + n * 1e-7);
            }
            expected[o.shape.material] += o.shape.area() * on / surface_samples;
        }
        for (const auto& [material, area] : expected) {
            SCOPED_TRACE("material " + std::to_string(material));
            const auto found = areas.find(material);
            EXPECT_NEAR(found == areas.end() ? 0.0 : found->second, area, std::max(0.01 * area, 0.002 * total));
        }
        for (const auto& [material, area] : areas) EXPECT_TRUE(expected.count(material)) << "material " << material;
    }
}

INSTANTIATE_TEST_SUITE_P(Csg, CsgAgainstExactSolids,
                         ::testing::Combine(::testing::Values(Kernel::exact, Kernel::inexact),
                                            ::testing::Range(std::size_t{0}, cases().size())),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param) == Kernel::exact ? "Exact_" : "Inexact_";
                             for (const char* c = cases()[std::get<1>(info.param)].name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The measures of the meshes agree among themselves far closer than the
// estimates: |A ∪ B| + |A ∩ B| = |A| + |B|, and A − B, A ∩ B split A.
TEST(Csg, VolumesAddUp) {
    const Solid a{sphere_mesh({0, 0, 0}, 1, sphere_levels, 1)};
    const Solid b{sphere_mesh({0.7, -0.4, 0.2}, 0.9, sphere_levels, 2)};
    const Solid pair[] = {a, b};
    const CsgResult both = geo::merge(pair), common = geo::intersection(pair), rest = geo::difference(pair);
    ASSERT_TRUE(both.ok() && common.ok() && rest.ok());
    const double va = geo::signed_volume(a.mesh), vb = geo::signed_volume(b.mesh);
    EXPECT_NEAR(geo::signed_volume(both.solid.mesh) + geo::signed_volume(common.solid.mesh), va + vb, 1e-9 * (va + vb));
    EXPECT_NEAR(geo::signed_volume(rest.solid.mesh) + geo::signed_volume(common.solid.mesh), va, 1e-9 * va);
}

// Solids that share faces: the shared parts of the faces go, the rest
// stays, and the volumes are exact.
TEST(Csg, CoplanarFaces) {
    struct Row {
        const char* name;
        Op op;
        Mesh first, second;
        double volume, area;
    };
    const Row rows[] = {
        // Two unit cubes side by side: the face between them is gone.
        {"merge of cubes sharing a face", Op::merge, box_mesh({0, 0, 0}, {1, 1, 1}, 1),
         box_mesh({1, 0, 0}, {2, 1, 1}, 2), 2, 10},
        // A cube with a notch cut down from its top face.
        {"cube minus a block through its top", Op::difference, box_mesh({0, 0, 0}, {1, 1, 1}, 1),
         box_mesh({0.25, 0.25, 0.5}, {0.75, 0.75, 1}, 2), 0.875, 6 + 4 * 0.5 * 0.5},
        // Two cubes that overlap in half of each, faces in common planes.
        {"intersection of offset cubes", Op::intersection, box_mesh({0, 0, 0}, {1, 1, 1}, 1),
         box_mesh({0.5, 0, 0}, {1.5, 1, 1}, 2), 0.5, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Solid solids[] = {{row.first}, {row.second}};
        const CsgResult result = run(row.op, solids);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_TRUE(geo::is_closed(result.solid.mesh));
        EXPECT_NEAR(geo::signed_volume(result.solid.mesh), row.volume, 1e-12);
        EXPECT_NEAR(geo::surface_area(result.solid.mesh), row.area, 1e-12);
    }
}

// One operand is that operand; a merge of solids far apart is both whole;
// an intersection of solids far apart, or of a solid and the empty solid,
// is empty; the empty solid inverted is all of space.
TEST(Csg, TrivialCases) {
    const Mesh cube = box_mesh({0, 0, 0}, {1, 1, 1}, 1);
    const Mesh far = box_mesh({5, 5, 5}, {6, 7, 8}, 2);
    {
        const Solid one[] = {{cube}};
        const CsgResult result = geo::difference(one);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_DOUBLE_EQ(geo::signed_volume(result.solid.mesh), 1);
        EXPECT_EQ(area_by_material(result.solid.mesh), (std::map<std::uint32_t, double>{{1, 6}}));
    }
    {
        const Solid apart[] = {{cube}, {far}};
        const CsgResult both = geo::merge(apart);
        ASSERT_TRUE(both.ok()) << both.error;
        EXPECT_DOUBLE_EQ(geo::signed_volume(both.solid.mesh), 7);
        EXPECT_TRUE(geo::is_closed(both.solid.mesh));
        const CsgResult none = geo::intersection(apart);
        ASSERT_TRUE(none.ok()) << none.error;
        EXPECT_EQ(none.solid.mesh.triangle_count(), 0u);
        EXPECT_FALSE(none.solid.inverted);
        const CsgResult rest = geo::difference(apart);
        ASSERT_TRUE(rest.ok()) << rest.error;
        EXPECT_DOUBLE_EQ(geo::signed_volume(rest.solid.mesh), 1);
    }
    {
        const Solid with_empty[] = {{cube}, {Mesh{}}};
        const CsgResult none = geo::intersection(with_empty);
        ASSERT_TRUE(none.ok()) << none.error;
        EXPECT_EQ(none.solid.mesh.triangle_count(), 0u);
        const Solid with_everything[] = {{cube}, {Mesh{}, true}};
        const CsgResult all = geo::merge(with_everything);
        ASSERT_TRUE(all.ok()) << all.error;
        EXPECT_TRUE(all.solid.inverted);
        EXPECT_EQ(all.solid.mesh.triangle_count(), 0u);
        const CsgResult cube_again = geo::intersection(with_everything);
        ASSERT_TRUE(cube_again.ok()) << cube_again.error;
        EXPECT_DOUBLE_EQ(geo::signed_volume(cube_again.solid.mesh), 1);
    }
}

// A triangle with two corners at one point is dropped; the rest of the
// mesh is closed without it.
TEST(Csg, TrianglesOfNoAreaAreDropped) {
    Mesh cube = box_mesh({0, 0, 0}, {1, 1, 1}, 1);
    // The first face's diagonal edge (0 -> 2) split by a triangle (0, 0, 2)
    // and its reverse: edges that pair up with each other.
    cube.indices.insert(cube.indices.end(), {0, 0, 2});
    cube.materials.push_back(9);
    const Solid solids[] = {{cube}, {box_mesh({0.5, 0.5, 0.5}, {2, 2, 2}, 2)}};
    const CsgResult result = geo::difference(solids);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_NEAR(geo::signed_volume(result.solid.mesh), 1 - 0.125, 1e-12);
    EXPECT_EQ(area_by_material(result.solid.mesh).count(9), 0u);
}

// A needle (a triangle of no area whose corners lie on one line, as the
// rounding of a boolean's points can leave) is split away: the triangle
// across its long edge is cut at its middle corner, and the solid is the
// same. The face of the cube at x = 1 gets a point in the middle of an edge
// that its two triangles share, on one side as two triangles, on the other
// as the needle.
TEST(Csg, NeedlesAreSplitAway) {
    Mesh cube = box_mesh({0, 0, 0}, {1, 1, 1}, 1);
    // The triangle across a diagonal of some face, and that diagonal.
    std::size_t t = 0;
    std::uint32_t u = 0, v = 0, a = 0;
    for (; t < cube.triangle_count(); ++t) {
        const std::uint32_t* c = &cube.indices[3 * t];
        bool found = false;
        for (int k = 0; k < 3 && !found; ++k) {
            const Vec3 p = cube.positions[c[k]], q = cube.positions[c[(k + 1) % 3]];
            if (p.x != q.x && p.y != q.y) {  // a diagonal of a face of constant z
                u = c[k], v = c[(k + 1) % 3], a = c[(k + 2) % 3];
                found = true;
            }
        }
        if (found) break;
    }
    ASSERT_LT(t, cube.triangle_count());
    const auto m = static_cast<std::uint32_t>(cube.positions.size());
    cube.positions.push_back((cube.positions[u] + cube.positions[v]) / 2);
    cube.normals.push_back(cube.normals[u]);
    // (u, v, a) becomes (u, m, a) and (m, v, a); the needle (u, v, m) pairs
    // with the triangle across (v, u).
    cube.indices[3 * t] = u, cube.indices[3 * t + 1] = m, cube.indices[3 * t + 2] = a;
    cube.indices.insert(cube.indices.end(), {m, v, a, u, v, m});
    cube.materials.insert(cube.materials.end(), {1, 9});
    ASSERT_TRUE(geo::is_closed(cube));
    for (const Kernel kernel : {Kernel::exact, Kernel::inexact}) {
        CsgOptions options;
        options.kernel = kernel;
        const Solid solids[] = {{cube}, {box_mesh({0.5, 0.5, 0.5}, {2, 2, 2}, 2)}};
        const CsgResult result = geo::difference(solids, options);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_NEAR(geo::signed_volume(result.solid.mesh), 1 - 0.125, 1e-12);
        EXPECT_TRUE(geo::is_closed(result.solid.mesh));
        EXPECT_EQ(area_by_material(result.solid.mesh).count(9), 0u);
    }
}

// An inverted result's boundary faces out of the result: the mesh turned
// over, so its volume is negative.
TEST(Csg, BoundaryOfAnInvertedSolid) {
    const Solid inverse_cube{box_mesh({0, 0, 0}, {1, 2, 3}, 1), true};
    const Mesh surface = geo::boundary(inverse_cube);
    EXPECT_DOUBLE_EQ(geo::signed_volume(surface), -6);
    EXPECT_TRUE(normals_face_with_triangles(surface));
    const Solid cube{box_mesh({0, 0, 0}, {1, 2, 3}, 1)};
    EXPECT_DOUBLE_EQ(geo::signed_volume(geo::boundary(cube)), 6);
}

// --- Half-spaces and boxes --------------------------------------------------

TEST(Csg, BoundingBox) {
    Mesh mesh = box_mesh({1, 2, 3}, {4, 5, 6}, 0);
    mesh.positions.push_back({100, 100, 100});  // a point no triangle uses
    const Box box = geo::bounding_box(mesh);
    EXPECT_EQ(box.min, (Vec3{1, 2, 3}));
    EXPECT_EQ(box.max, (Vec3{4, 5, 6}));
    EXPECT_FALSE(box.empty());
    EXPECT_TRUE(geo::bounding_box(Mesh{}).empty());
    const Box both = geo::united(box, geo::bounding_box(box_mesh({-1, 3, 3}, {0, 4, 7}, 0)));
    EXPECT_EQ(both.min, (Vec3{-1, 2, 3}));
    EXPECT_EQ(both.max, (Vec3{4, 5, 7}));
    EXPECT_EQ(geo::united(Box{}, box).min, box.min);
    EXPECT_EQ(geo::united(box, Box{}).max, box.max);
}

TEST(Csg, HalfSpaceIsABoxBeyondTheBounds) {
    struct Row {
        Vec3 normal;
        double distance;
    };
    const Box bounds{{-1, -2, 0}, {3, 1, 0.5}};
    const Row rows[] = {{{0, 1, 0}, 0.25}, {{0, 0, -3}, -0.6}, {{1, 2, -0.5}, 0.4},
                        {{0, 1, 0}, 50},   {{0, 1, 0}, -50},   {{-1, -1, -1}, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.normal.x) + " " + std::to_string(row.normal.y) + " " +
                     std::to_string(row.normal.z) + ", " + std::to_string(row.distance));
        Solid half;
        ASSERT_TRUE(geo::half_space(row.normal, row.distance, bounds, half, 3));
        EXPECT_TRUE(geo::is_closed(half.mesh));
        EXPECT_GT(geo::signed_volume(half.mesh), 0);
        EXPECT_TRUE(normals_face_with_triangles(half.mesh));
        // Inside the half-space: every point, and within the bounds every
        // corner of the bounds that the half-space holds is in the box.
        for (const Vec3& p : half.mesh.positions)
            EXPECT_LE(geo::dot(p, row.normal), row.distance + 1e-12 * (1 + std::fabs(row.distance)));
        const Box box = geo::bounding_box(half.mesh);
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner{i & 1 ? bounds.max.x : bounds.min.x, i & 2 ? bounds.max.y : bounds.min.y,
                              i & 4 ? bounds.max.z : bounds.min.z};
            if (geo::dot(corner, row.normal) >= row.distance) continue;
            EXPECT_TRUE(corner.x > box.min.x && corner.y > box.min.y && corner.z > box.min.z);
            EXPECT_TRUE(corner.x < box.max.x && corner.y < box.max.y && corner.z < box.max.z);
        }
    }
    // Along an axis the face in the plane is exact.
    Solid half;
    ASSERT_TRUE(geo::half_space({0, 2, 0}, 0.5, bounds, half));
    int in_plane = 0;
    for (const Vec3& p : half.mesh.positions) in_plane += p.y == 0.25;
    EXPECT_EQ(in_plane, 4 + 4 * 2);  // the face's own corners, and two of each side face
}

TEST(Csg, HalfSpaceRefusesWhatIsNoPlane) {
    const Box bounds{{0, 0, 0}, {1, 1, 1}};
    Solid half;
    EXPECT_FALSE(geo::half_space({0, 0, 0}, 1, bounds, half));
    EXPECT_FALSE(geo::half_space({NAN, 1, 0}, 1, bounds, half));
    EXPECT_FALSE(geo::half_space({0, 1, 0}, INFINITY, bounds, half));
    EXPECT_FALSE(geo::half_space({0, 1, 0}, 1, Box{}, half));
    EXPECT_FALSE(geo::half_space({0, 1, 0}, 1, Box{{0, 0, 0}, {1, INFINITY, 1}}, half));
    EXPECT_TRUE(half.mesh.positions.empty());
}

// --- Clip -------------------------------------------------------------------

// A disc in the plane z = 0: a fan of `segments` triangles facing +z.
Mesh disc_mesh(Vec3 center, double radius, int segments, std::uint32_t material) {
    Mesh disc;
    disc.positions.push_back(center);
    for (int i = 0; i < segments; ++i) {
        const double angle = 2 * pi * i / segments;
        disc.positions.push_back(center + Vec3{std::cos(angle), std::sin(angle), 0} * radius);
    }
    disc.normals.assign(disc.positions.size(), {0, 0, 1});
    for (int i = 0; i < segments; ++i) {
        disc.indices.insert(disc.indices.end(), {0u, 1u + static_cast<std::uint32_t>(i),
                                                 1u + static_cast<std::uint32_t>((i + 1) % segments)});
    }
    disc.materials.assign(disc.triangle_count(), material);
    return disc;
}

TEST(Csg, ClipKeepsTheSurfaceInside) {
    struct Row {
        const char* name;
        Mesh surface;
        Shape surface_shape;  // its exact surface, sampled
        Shape solid;
        bool inverted;
    };
    const Shape ball = Shape::ball({0, 0, 0}, 1, 1);
    const Shape box = Shape::cube({-0.3, -0.5, -0.6}, {1.4, 0.6, 0.7}, 2);
    // The disc as a plane patch: its samples are kept within the circle below.
    const Mesh disc = disc_mesh({0, 0, 0}, 1, 256, 3);
    const Shape disc_plane = Shape::half({0, 0, 1}, 0, {0, 0, 0}, 1, 3);
    const Shape clipping_ball = Shape::ball({0.5, 0.1, 0.3}, 0.8, 4);
    const Row rows[] = {
        {"sphere in a box", sphere_mesh({0, 0, 0}, 1, sphere_levels, 1), ball, box, false},
        {"sphere outside a box", sphere_mesh({0, 0, 0}, 1, sphere_levels, 1), ball, box, true},
        {"disc in a sphere", disc, disc_plane, clipping_ball, false},
        {"disc outside a sphere", disc, disc_plane, clipping_ball, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ClipResult result = geo::clip(row.surface, row.solid.solid(row.inverted, {}));
        ASSERT_TRUE(result.ok()) << result.error;
        const Mesh& kept = result.surface;
        ASSERT_GT(kept.triangle_count(), 0u);
        EXPECT_FALSE(geo::is_closed(kept));
        EXPECT_TRUE(normals_face_with_triangles(kept));
        // Faces keep the side they face: against the input's normals.
        EXPECT_GT(geo::signed_volume(kept) * geo::signed_volume(row.surface), -1e-12);
        // The area: of the exact surface, the part inside the exact solid.
        std::mt19937_64 random(2);
        const int samples = 400'000;
        int in = 0, on_surface = 0;
        for (int s = 0; s < samples; ++s) {
            const Vec3 p = row.surface_shape.sample(random).first;
            if (row.surface_shape.kind == Shape::plane && geo::dot(p, p) >= 1) continue;  // off the disc
            ++on_surface;
            in += row.solid.inside(p) != row.inverted;
        }
        const double surface_area = row.surface_shape.kind == Shape::plane ? pi : row.surface_shape.area();
        const double expected = surface_area * in / on_surface;
        const std::map<std::uint32_t, double> areas = area_by_material(kept);
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas.begin()->first, row.surface.materials[0]);
        EXPECT_NEAR(areas.begin()->second, expected, 0.01 * expected);
    }
}

// Inside and outside split the surface: their areas add up to the whole,
// far closer than the estimates.
TEST(Csg, ClipInsideAndOutsideAddUp) {
    const Mesh sphere = sphere_mesh({0, 0, 0}, 1, sphere_levels, 1);
    const Mesh box = box_mesh({-0.3, -0.5, -0.6}, {1.4, 0.6, 0.7}, 2);
    const ClipResult in = geo::clip(sphere, {box}), out = geo::clip(sphere, {box, true});
    ASSERT_TRUE(in.ok() && out.ok()) << in.error << out.error;
    const double whole = geo::surface_area(sphere);
    EXPECT_NEAR(geo::surface_area(in.surface) + geo::surface_area(out.surface), whole, 1e-9 * whole);
}

TEST(Csg, ClipBySolidsThatMissTheSurface) {
    const Mesh disc = disc_mesh({0, 0, 0}, 1, 32, 3);
    const Mesh far = box_mesh({5, 5, 5}, {6, 6, 6}, 1);
    const ClipResult none = geo::clip(disc, {far});
    ASSERT_TRUE(none.ok()) << none.error;
    EXPECT_EQ(none.surface.triangle_count(), 0u);
    const ClipResult all = geo::clip(disc, {far, true});
    ASSERT_TRUE(all.ok()) << all.error;
    EXPECT_NEAR(geo::surface_area(all.surface), geo::surface_area(disc), 1e-12);
    const ClipResult by_nothing = geo::clip(disc, {Mesh{}});
    ASSERT_TRUE(by_nothing.ok()) << by_nothing.error;
    EXPECT_EQ(by_nothing.surface.triangle_count(), 0u);
}

// A surface that lies in the solid's surface is kept where it touches it:
// a disc on the bottom face of a box keeps the part over that face.
TEST(Csg, ClipKeepsTheSurfaceInTheSolidsSurface) {
    const Mesh disc = disc_mesh({0, 0, 0}, 1, 64, 3);
    const ClipResult on_face = geo::clip(disc, {box_mesh({0, -2, 0}, {2, 2, 1}, 1)});
    ASSERT_TRUE(on_face.ok()) << on_face.error;
    EXPECT_NEAR(geo::surface_area(on_face.surface), geo::surface_area(disc) / 2, 1e-12);
}

// --- Failures ------------------------------------------------------------------

// Inputs that are no solid, results that are no surface and limits: each
// call ends with a reason and an empty result.
TEST(Csg, FailuresEndCleanlyWithAReason) {
    const Mesh cube = box_mesh({0, 0, 0}, {1, 1, 1}, 1);
    const Mesh other = box_mesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, 2);
    const auto changed = [&](auto change) {
        Mesh mesh = cube;
        change(mesh);
        return mesh;
    };
    const auto reversed = [](Mesh& m) {
        for (std::size_t t = 0; t < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
    };
    Mesh overlapping = cube;
    geo::append(overlapping, other);
    Mesh fin = cube;  // a third triangle on the edge from (0,0,0) to (1,1,0)
    fin.positions.push_back({0.5, 0.5, -1});
    fin.indices.insert(fin.indices.end(), {0, 2, static_cast<std::uint32_t>(fin.positions.size() - 1)});
    fin.materials.push_back(1);
    fin.normals.push_back({0, 0, 1});
    CsgOptions few_triangles, few_points, past;
    few_triangles.max_input_triangles = 20;
    few_points.max_intersection_points = 3;
    past.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);

    struct Row {
        const char* name;
        Mesh second;
        CsgOptions options;
        const char* reason;
        bool clip_fails = true;  // the fault lies in the solid, not in a result
    };
    const Row rows[] = {
        {"open",
         changed([](Mesh& m) {
             m.indices.resize(m.indices.size() - 6);
             m.materials.resize(10);
         }),
         {},
         "operand 2: not closed"},
        {"NaN", changed([](Mesh& m) { m.positions[5].y = NAN; }), {}, "operand 2: a point that is not finite"},
        {"infinity", changed([](Mesh& m) { m.positions[0].z = -INFINITY; }), {}, "not finite"},
        {"index past the points", changed([](Mesh& m) { m.indices[7] = 1000; }), {}, "index past the points"},
        {"indices not in threes", changed([](Mesh& m) { m.indices.push_back(0); }), {}, "three per triangle"},
        {"materials", changed([](Mesh& m) { m.materials.pop_back(); }), {}, "material"},
        {"normals", changed([](Mesh& m) { m.normals.pop_back(); }), {}, "normal"},
        {"corners on a line",
         changed([](Mesh& m) {
             m.positions[1] = {0.5, 0.5, 0};
         }),
         {},
         "not closed"},  // the needle is split away, and the corner moved leaves a hole
        {"inward", changed(reversed), {}, "inward"},
        {"a part inward",
         changed([&](Mesh& m) {
             Mesh inward = box_mesh({3, 0, 0}, {4, 1, 1}, 1);
             reversed(inward);
             geo::append(m, inward);
         }),
         {},
         "does not bound a volume"},
        {"crossing itself", overlapping, {}, "cross each other"},
        {"three triangles on an edge", fin, {}, "manifold"},
        {"two cubes sharing a corner",
         changed([&](Mesh& m) {
             geo::append(m, box_mesh({1, 1, 1}, {2, 2, 2}, 1));
         }),
         {},
         "manifold"},
        {"two triangles facing both ways along an edge",
         changed([](Mesh& m) { std::swap(m.indices[1], m.indices[2]); }),
         {},
         "manifold"},
        {"touching along an edge", box_mesh({1, 1, 0}, {2, 2, 1}, 2), {}, "not a manifold surface", false},
        {"too many triangles", other, few_triangles, "more than 20 triangles"},
        {"too many crossings", other, few_points, "more than 3 points"},
        {"out of time", other, past, "out of time"},
    };
    for (const Kernel kernel : {Kernel::exact, Kernel::inexact}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            CsgOptions options = row.options;
            options.kernel = kernel;
            const Solid solids[] = {{cube}, {row.second}};
            const CsgResult result = geo::merge(solids, options);
            EXPECT_FALSE(result.ok());
            EXPECT_NE(result.error.find(row.reason), std::string::npos) << result.error;
            EXPECT_TRUE(result.solid.mesh.positions.empty());
            // The operands loaded on threads of their own fail the same way.
            EXPECT_EQ(geo::merge(solids, on_threads(options)).error, result.error);
            // The clip checks its solid as the booleans do.
            if (row.clip_fails) {
                EXPECT_FALSE(geo::clip(cube, {row.second}, options).ok());
            }
        }
    }
    EXPECT_EQ(geo::intersection({}).error, "no operands");
    const ClipResult nan_surface = geo::clip(changed([](Mesh& m) { m.positions[2].x = NAN; }), {cube});
    EXPECT_EQ(nan_surface.error, "the surface: a point that is not finite");
}

// Inputs checked only where the surfaces meet: a crossing there is still
// refused, one elsewhere goes unseen, as the options say.
TEST(Csg, InputsCheckedOnlyWhereTheSurfacesMeet) {
    Mesh crossing = box_mesh({0, 0, 0}, {1, 1, 1}, 1);
    geo::append(crossing, box_mesh({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, 1));
    CsgOptions near_only;
    near_only.check_whole_inputs = false;
    for (const Kernel kernel : {Kernel::exact, Kernel::inexact}) {
        near_only.kernel = kernel;
        const Solid there[] = {{crossing},
                               {box_mesh({0.45, 0.65, 0.9}, {0.55, 0.75, 1.1}, 2)}};  // where two faces cross
        const CsgResult refused = geo::merge(there, near_only);
        EXPECT_NE(refused.error.find("cross each other"), std::string::npos) << refused.error;
        const Solid elsewhere[] = {{crossing}, {box_mesh({0.1, 0.1, -1}, {0.2, 0.2, 0.5}, 2)}};
        EXPECT_TRUE(geo::merge(elsewhere, near_only).ok());
        EXPECT_FALSE(geo::merge(elsewhere).ok());
    }
}

// --- Threads --------------------------------------------------------------------

// Without check_unused_operands, an operand the result cannot depend on is
// not loaded: a broken one there goes unreported, and the result is the
// one that checking it too gives.
TEST(Csg, OperandsTheResultCannotDependOnAreSkippedWhenAsked) {
    Mesh open = box_mesh({5, 5, 5}, {6, 6, 6}, 3);
    open.indices.resize(open.indices.size() - 6);
    open.materials.resize(open.triangle_count());
    const Solid a{box_mesh({0, 0, 0}, {1, 1, 1}, 1)}, b{sphere_mesh({1, 1, 1}, 0.6, 2, 2)};
    const Solid apart{box_mesh({2, 0, 0}, {3, 1, 1}, 2)}, broken{open}, broken_inside{open};
    CsgOptions skipping;
    skipping.check_unused_operands = false;
    struct Row {
        const char* name;
        CsgResult (*op)(std::span<const Solid>, const CsgOptions&);
        std::vector<Solid> operands;
        bool skipped;  // the broken operand is skipped: the call succeeds
    };
    const Row rows[] = {
        {"an intersection whose boxes meet nowhere", geo::intersection, {a, apart, broken}, true},
        {"a difference subtracting outside the first", geo::difference, {a, b, broken}, true},
        {"a merge of inverted operands whose boxes meet nowhere",
         geo::merge,
         {{a.mesh, true}, {apart.mesh, true}, {broken.mesh, true}},
         true},
        {"a merge, which needs every operand", geo::merge, {a, b, broken}, false},
        {"an intersection whose boxes meet",
         geo::intersection,
         {a, b, {box_mesh({0.5, 0.5, 0.5}, {6, 6, 6}, 3)}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CsgResult checked = row.op(row.operands, {});
        const CsgResult result = row.op(row.operands, skipping);
        EXPECT_EQ(result.ok(), row.skipped || checked.ok()) << result.error;
        if (!row.skipped) {
            EXPECT_EQ(result.error, checked.error);
            if (checked.ok()) {
                EXPECT_EQ(result.solid.mesh.positions, checked.solid.mesh.positions);
            }
            continue;
        }
        EXPECT_NE(checked.error.find("operand 3"), std::string::npos) << checked.error;
        // What it gives without the broken operand, checked whole.
        const std::vector<Solid> whole(row.operands.begin(), row.operands.end() - 1);
        const CsgResult expected = row.op(whole, {});
        ASSERT_TRUE(expected.ok()) << expected.error;
        EXPECT_EQ(result.solid.inverted, expected.solid.inverted);
        EXPECT_EQ(result.solid.mesh.positions, expected.solid.mesh.positions);
        EXPECT_EQ(result.solid.mesh.indices, expected.solid.mesh.indices);
        EXPECT_EQ(result.solid.mesh.materials, expected.solid.mesh.materials);
    }
}

// The same boolean lists the same faces and points in the same order,
// whatever the memory it runs in: the corefinement breaks ties between
// faces by their boxes' addresses, which the allocations before it move.
// Each thread here allocates and frees blocks of other sizes first.
TEST(Csg, ResultsDoNotDependOnWhereTheyAreMade) {
    const Solid solids[] = {{box_mesh({-0.8, 0, -0.8}, {0.8, 1.6, 0.8}, 1)}, {sphere_mesh({0, 1.6, -0.8}, 1, 2, 2)}};
    const CsgResult first = geo::difference(solids);
    ASSERT_TRUE(first.ok()) << first.error;
    std::vector<CsgResult> results(24);
    std::vector<std::thread> threads;
    for (std::size_t pattern = 0; pattern < results.size(); ++pattern) {
        threads.emplace_back([&, pattern] {
            // Blocks of many sizes, every other one freed: holes that the
            // boolean's own allocations may or may not fit in.
            std::vector<std::vector<char>> blocks(4 + pattern);
            for (std::size_t i = 0; i < blocks.size(); ++i)
                blocks[i].resize(64 + ((pattern + 1) * 997 * (i + 1)) % 24000);
            for (std::size_t i = 0; i < blocks.size(); i += 2) blocks[i] = {};
            results[pattern] = geo::difference(solids);
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t pattern = 0; pattern < results.size(); ++pattern) {
        const CsgResult& again = results[pattern];
        ASSERT_TRUE(again.ok()) << again.error;
        EXPECT_EQ(again.solid.mesh.positions, first.solid.mesh.positions) << "pattern " << pattern;
        EXPECT_EQ(again.solid.mesh.indices, first.solid.mesh.indices) << "pattern " << pattern;
        EXPECT_EQ(again.solid.mesh.materials, first.solid.mesh.materials) << "pattern " << pattern;
    }
}

// Many threads at once make what one thread makes, and so does one
// boolean whose operands are loaded on threads.
TEST(Csg, ThreadsMakeWhatOneThreadMakes) {
    const Solid solids[] = {{sphere_mesh({0, 0, 0}, 1, 3, 1)},
                            {sphere_mesh({0.6, 0.2, 0.1}, 0.7, 3, 2)},
                            {box_mesh({-0.2, -2, -2}, {0.1, 2, 2}, 3)}};
    for (const Kernel kernel : {Kernel::exact, Kernel::inexact}) {
        CsgOptions options;
        options.kernel = kernel;
        const CsgResult alone = geo::difference(solids, options);
        ASSERT_TRUE(alone.ok()) << alone.error;
        std::vector<CsgResult> results(6);
        std::vector<std::thread> threads;
        for (CsgResult& r : results) threads.emplace_back([&] { r = geo::difference(solids, options); });
        for (std::thread& t : threads) t.join();
        results.push_back(geo::difference(solids, on_threads(options)));  // the operands loaded on threads
        for (const CsgResult& r : results) {
            ASSERT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(r.solid.mesh.positions, alone.solid.mesh.positions);
            EXPECT_EQ(r.solid.mesh.normals, alone.solid.mesh.normals);
            EXPECT_EQ(r.solid.mesh.indices, alone.solid.mesh.indices);
            EXPECT_EQ(r.solid.mesh.materials, alone.solid.mesh.materials);
        }
    }
}

}  // namespace
