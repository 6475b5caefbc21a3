// The tessellators against the exact shapes: volume and area within what
// max_error promises, closed and outward-facing solids, unit normals along
// the surface's, silhouettes against POV-Ray's own renders, and hostile
// parameters that must end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/tessellate.h"
#include "support/cli.h"
#include "support/raster.h"

namespace {

namespace g = zem::geometry;
using g::Mesh;
using g::Spline;
using g::Sweep;
using g::Vec2;
using g::Vec3;
constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// --- Volume and area ----------------------------------------------------
//
// A mesh within δ of a surface lies between the surface's parallel
// surfaces at -δ and +δ, so its volume differs from the solid's by at most
// the volume between them: δ times the largest area of a parallel surface
// in that range (`outer_area`, exact or an upper bound). The area of a
// convex mesh whose points lie on a convex surface is at most the
// surface's (it lies inside, and area grows with convex sets) and at least
// that of the inner parallel surface at -δ (which lies inside the mesh);
// the torus, not convex, obeys the same two bounds by Pappus' rule, its
// chords shortening the circles by at most the factor the error allows.
struct Solid {
    const char* name;
    double size;                               // max_error is a fraction of it
    std::function<Mesh(double)> make;          // the mesh at a max_error
    double volume, area;                       // exact
    std::function<double(double)> outer_area;  // at +δ
    std::function<double(double)> inner_area;  // at -δ
};

// The superellipsoid's volume, 2 e n B(e/2, e/2) B(n/2 + 1, n) (a
// spherical product's volume by Beta functions).
double superellipsoid_volume(double e, double n) {
    return 2 * e * n * std::beta(e / 2, e / 2) * std::beta(n / 2 + 1, n);
}

std::vector<Solid> solids() {
    const double r = 2, R = 3, t = 0.75;    // sphere, torus
    const double cr = 0.5, ch = 3;          // cylinder, of height 3 along (1, 2, 2)
    const double r0 = 1, r1 = 0.25, h = 2;  // frustum
    const double slant = std::hypot(h, r0 - r1);
    const double frustum_area = pi * (r0 * r0 + r1 * r1) + pi * (r0 + r1) * slant;
    return {
        {"Sphere", 2 * r,
         [=](double d) {
             return g::sphere({1, -2, 3}, r, d);
         },
         4 * pi * r * r * r / 3, 4 * pi * r * r, [=](double d) { return 4 * pi * (r + d) * (r + d); },
         [=](double d) { return 4 * pi * (r - d) * (r - d); }},
        {"Torus", 2 * (R + t), [=](double d) { return g::torus(R, t, d); }, 2 * pi * pi * R * t * t,
         4 * pi * pi * R * t, [=](double d) { return 4 * pi * pi * R * (t + d); },
         [=](double d) { return 4 * pi * pi * R * (t - d); }},
        {"Cylinder", ch,
         [=](double d) {
             return g::cylinder({0, 0, 0}, {1, 2, 2}, cr, false, d);
         },
         pi * cr * cr * ch, 2 * pi * cr * cr + 2 * pi * cr * ch,
         // The parallel body lies in the cylinder grown by δ every way.
         [=](double d) { return 2 * pi * (cr + d) * (cr + d) + 2 * pi * (cr + d) * (ch + 2 * d); },
         [=](double d) { return 2 * pi * (cr - d) * (cr - d) + 2 * pi * (cr - d) * (ch - 2 * d); }},
        {"Frustum", h,
         [=](double d) {
             return g::cone({0, 1, 0}, r0, {0, 1 + h, 0}, r1, false, d);
         },
         pi * h * (r0 * r0 + r0 * r1 + r1 * r1) / 3, frustum_area,
         // The parallel body lies in the bounding cylinder grown by δ; the
         // mesh revolves the exact profile by a k-gon, whose area is at least
         // cos(π/k) sin(π/k)/(π/k) of the frustum's, ≥ 1 - 2δ/r0.
         [=](double d) { return 2 * pi * (r0 + d) * (r0 + d) + 2 * pi * (r0 + d) * (h + 2 * d); },
         [=](double d) { return frustum_area * (1 - 2 * d / r0); }},
        {"Box", 2,
         [](double d) {
             return g::box({1, 2, -1}, {-1, 0.5, 0.5}, d);
         },
         2 * 1.5 * 1.5, 2 * (2 * 1.5 + 2 * 1.5 + 1.5 * 1.5), [](double) { return 2 * (2 * 1.5 + 2 * 1.5 + 1.5 * 1.5); },
         [](double) { return 2 * (2 * 1.5 + 2 * 1.5 + 1.5 * 1.5); }},
        // Convex superellipsoids: inside the cube, so no parallel surface
        // is larger than the grown cube's.
        {"SuperellipsoidRound", 2, [](double d) { return g::superellipsoid(1, 1, d); }, 4 * pi / 3, 4 * pi,
         [](double d) { return 24 * (1 + d) * (1 + d); }, [](double d) { return 4 * pi * (1 - d) * (1 - d); }},
        {"SuperellipsoidRoundedBox", 2, [](double d) { return g::superellipsoid(0.3, 0.3, d); },
         superellipsoid_volume(0.3, 0.3), 0, [](double d) { return 24 * (1 + d) * (1 + d); }, nullptr},
        {"SuperellipsoidRoundedCylinder", 2, [](double d) { return g::superellipsoid(1, 0.25, d); },
         superellipsoid_volume(1, 0.25), 0, [](double d) { return 24 * (1 + d) * (1 + d); }, nullptr},
        {"SuperellipsoidDiamond", 2, [](double d) { return g::superellipsoid(2, 1.6, d); },
         superellipsoid_volume(2, 1.6), 0, [](double d) { return 24 * (1 + d) * (1 + d); }, nullptr},
    };
}

void PrintTo(const Solid& c, std::ostream* out) { *out << c.name; }

class SolidMeasures : public testing::TestWithParam<Solid> {};

TEST_P(SolidMeasures, VolumeAndAreaWithinTheErrorBound) {
    const Solid& solid = GetParam();
    for (const double fraction : {1e-2, 1e-3, 3e-4}) {
        const double delta = fraction * solid.size;
        SCOPED_TRACE(testing::Message() << "max_error " << delta);
        const Mesh mesh = solid.make(delta);
        ASSERT_GT(mesh.triangle_count(), 0u);
        EXPECT_TRUE(g::is_closed(mesh));
        const double volume = g::signed_volume(mesh);
        EXPECT_GT(volume, 0);
        EXPECT_LE(std::fabs(volume - solid.volume), delta * solid.outer_area(delta))
            << "volume " << volume << " against " << solid.volume;
        if (solid.inner_area) {
            const double area = g::surface_area(mesh);
            EXPECT_LE(area, solid.area * (1 + 1e-12));
            EXPECT_GE(area, solid.inner_area(delta)) << "area " << area << " against " << solid.area;
        }
    }
}

// A finer tolerance makes more triangles, and one ten times finer no more
// than some thirty times more (counts grow as 1/δ for a surface).
TEST_P(SolidMeasures, TriangleCountFollowsTheTolerance) {
    const Solid& solid = GetParam();
    const std::size_t coarse = solid.make(1e-2 * solid.size).triangle_count();
    const std::size_t fine = solid.make(1e-3 * solid.size).triangle_count();
    if (std::string(solid.name) == "Box") {
        EXPECT_EQ(fine, coarse) << "a box is exact at any tolerance";
        return;
    }
    EXPECT_GT(fine, coarse);
    EXPECT_LT(fine, 30 * coarse);
}

INSTANTIATE_TEST_SUITE_P(Tessellate, SolidMeasures, testing::ValuesIn(solids()),
                         [](const testing::TestParamInfo<Solid>& info) { return std::string(info.param.name); });

// --- Normals ------------------------------------------------------------

// Every normal is of length 1 and on the side the triangle faces, close to
// the triangle's own normal where the mesh is fine.
void expect_normals_follow_faces(const Mesh& mesh, double min_cosine) {
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    for (const Vec3& n : mesh.normals) ASSERT_NEAR(g::length(n), 1, 1e-12);
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                   c = mesh.positions[mesh.indices[t + 2]];
        const Vec3 face = g::normalized(g::cross(b - a, c - a));
        for (int k = 0; k < 3; ++k) {
            ASSERT_GT(g::dot(mesh.normals[mesh.indices[t + k]], face), min_cosine)
                << "triangle " << t / 3 << " at " << a.x << " " << a.y << " " << a.z;
        }
    }
}

struct NormalCase {
    const char* name;
    std::function<Mesh()> make;
    std::function<Vec3(Vec3)> exact;  // the surface's normal at a point; none where it has creases
};

void PrintTo(const NormalCase& c, std::ostream* out) { *out << c.name; }

class Normals : public testing::TestWithParam<NormalCase> {};

TEST_P(Normals, UnitAndAlongTheSurface) {
    const NormalCase& c = GetParam();
    const Mesh mesh = c.make();
    ASSERT_GT(mesh.triangle_count(), 0u);
    expect_normals_follow_faces(mesh, 0.9);
    if (!c.exact) return;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 exact = g::normalized(c.exact(mesh.positions[i]));
        ASSERT_GT(g::dot(mesh.normals[i], exact), 1 - 1e-9) << "point " << i;
    }
}

// The gradient of the superellipsoid's function, where it has one.
Vec3 superellipsoid_gradient(Vec3 p, double e, double n) {
    const auto pw = [](double v, double k) { return std::copysign(std::pow(std::fabs(v), k), v); };
    const double s = std::pow(std::fabs(p.x), 2 / e) + std::pow(std::fabs(p.y), 2 / e);
    const double outer = s > 0 ? std::pow(s, e / n - 1) : 0;
    return {outer * pw(p.x, 2 / e - 1) / n, outer * pw(p.y, 2 / e - 1) / n, pw(p.z, 2 / n - 1) / n};
}

INSTANTIATE_TEST_SUITE_P(
    Tessellate, Normals,
    testing::Values(NormalCase{"Sphere",
                               [] {
                                   return g::sphere({1, 2, 3}, 1.5, 1e-3);
                               },
                               [](Vec3 p) {
                                   return p - Vec3{1, 2, 3};
                               }},
                    NormalCase{"Torus", [] { return g::torus(2, 0.5, 1e-3); },
                               [](Vec3 p) {
                                   const Vec3 ring = g::normalized(Vec3{p.x, 0, p.z}) * 2;
                                   return p - ring;
                               }},
                    NormalCase{"Superellipsoid", [] { return g::superellipsoid(1.5, 0.7, 1e-3); },
                               [](Vec3 p) { return superellipsoid_gradient(p, 1.5, 0.7); }},
                    NormalCase{"Cone",
                               [] {
                                   return g::cone({1, 0, 0}, 1, {0, 3, 1}, 0.3, false, 1e-3);
                               },
                               nullptr},
                    NormalCase{"DoubleCone",
                               [] {
                                   return g::cone({0, 0, 0}, -1, {0, 2, 0}, 0.5, false, 1e-3);
                               },
                               nullptr},
                    NormalCase{"OpenCylinder",
                               [] {
                                   return g::cylinder({0, 0, 0}, {0, 0, 2}, 1, true, 1e-3);
                               },
                               [](Vec3 p) {
                                   return Vec3{p.x, p.y, 0};
                               }},
                    NormalCase{"Disc",
                               [] {
                                   return g::disc({1, 1, 1}, {1, 1, 0}, 2, 0.5, 1e-3);
                               },
                               [](Vec3) {
                                   return Vec3{1, 1, 0};
                               }},
                    NormalCase{"Lathe",
                               [] {
                                   const Vec2 points[] = {{0, 0}, {1, 0}, {1.5, 1}, {1, 2}, {0.5, 2.5}, {0, 3}};
                                   return g::lathe(Spline::cubic, points, 1e-3);
                               },
                               nullptr},
                    NormalCase{"Sor",
                               [] {
                                   const Vec2 points[] = {{0, -1}, {1, 0}, {0.5, 1}, {0.8, 2}, {0.3, 3}};
                                   return g::sor(points, false, 1e-3);
                               },
                               nullptr},
                    NormalCase{"PrismConic",
                               [] {
                                   const Vec2 points[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 1}};
                                   return g::prism(Spline::linear, Sweep::conic, 0.25, 1, points, false, 1e-3);
                               },
                               nullptr}),
    [](const testing::TestParamInfo<NormalCase>& info) { return std::string(info.param.name); });

// A triangle and a smooth triangle: one face, facing where its normals
// point.
TEST(Tessellate, TrianglesFaceTheirNormals) {
    const Mesh flat = g::triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1e-3);
    ASSERT_EQ(flat.triangle_count(), 1u);
    EXPECT_EQ(flat.normals[0], (Vec3{0, 0, 1}));
    const Mesh smooth = g::smooth_triangle({0, 0, 0}, {0, 0, -2}, {1, 0, 0}, {0.1, 0, -1}, {0, 1, 0}, {0, 0, 0}, 1e-3);
    ASSERT_EQ(smooth.triangle_count(), 1u);
    EXPECT_EQ(smooth.normals[0], (Vec3{0, 0, -1}));
    EXPECT_NEAR(g::length(smooth.normals[1]), 1, 1e-15);
    EXPECT_EQ(smooth.normals[2], (Vec3{0, 0, -1})) << "a zero normal is the face's, as the triangle faces";
    expect_normals_follow_faces(smooth, -2);  // only lengths: its normals are as given
    const Vec3 a = smooth.positions[smooth.indices[0]], b = smooth.positions[smooth.indices[1]],
               c = smooth.positions[smooth.indices[2]];
    EXPECT_LT(g::cross(b - a, c - a).z, 0) << "turned to face -z, where its normals point";
}

// --- Closed or not --------------------------------------------------------

struct ClosureCase {
    const char* name;
    std::function<Mesh()> make;
    bool closed;
};

void PrintTo(const ClosureCase& c, std::ostream* out) { *out << c.name; }

class Closure : public testing::TestWithParam<ClosureCase> {};

TEST_P(Closure, ClosedWhereThereIsASolid) {
    const Mesh mesh = GetParam().make();
    ASSERT_GT(mesh.triangle_count(), 0u);
    EXPECT_EQ(g::is_closed(mesh), GetParam().closed);
    if (GetParam().closed) {
        EXPECT_GT(g::signed_volume(mesh), 0);
    }
    expect_normals_follow_faces(mesh, 0);
}

const Vec2 cup[] = {{0, 0}, {1, 0}, {1.2, 2}, {1.1, 2}, {0.9, 0.2}, {0, 0.2}};
const Vec2 ring_backwards[] = {{2, 0}, {2, 1}, {3, 1}, {3, 0}, {2, 0}};
const Vec2 frame[] = {{0, 0}, {6, 0}, {6, 8}, {0, 8}, {0, 0}, {1, 1}, {5, 1}, {5, 7}, {1, 7}, {1, 1}};
const Vec2 crossing[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}};
const Vec2 bowtie[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};

INSTANTIATE_TEST_SUITE_P(
    Tessellate, Closure,
    testing::Values(
        ClosureCase{"ConeToAPoint",
                    [] {
                        return g::cone({0, 0, 0}, 1, {0, 0, 2}, 0, false, 1e-3);
                    },
                    true},
        ClosureCase{"DoubleCone",
                    [] {
                        return g::cone({0, 0, 0}, -1, {0, 2, 0}, 0.5, false, 1e-3);
                    },
                    true},
        ClosureCase{"OpenCone",
                    [] {
                        return g::cone({0, 0, 0}, 1, {0, 0, 2}, 0.5, true, 1e-3);
                    },
                    false},
        ClosureCase{"TorusTouchingTheAxis", [] { return g::torus(1, 1, 1e-3); }, true},
        ClosureCase{"SpindleTorus", [] { return g::torus(0.5, 1, 1e-3); }, true},
        ClosureCase{"Disc",
                    [] {
                        return g::disc({0, 0, 0}, {0, 1, 0}, 1, 0, 1e-3);
                    },
                    false},
        ClosureCase{"StarSuperellipsoid", [] { return g::superellipsoid(3, 2.5, 1e-3); }, true},
        ClosureCase{"LatheAxisToAxis", [] { return g::lathe(Spline::linear, cup, 1e-3); }, true},
        ClosureCase{"LatheClosedCurveBackwards", [] { return g::lathe(Spline::linear, ring_backwards, 1e-3); }, true},
        ClosureCase{"LatheQuadratic", [] { return g::lathe(Spline::quadratic, cup, 1e-3); }, false},
        ClosureCase{"LatheCrossingTheAxis",
                    [] {
                        const Vec2 points[] = {{0, -1}, {1, 0}, {-1, 1}, {0, 2}};
                        return g::lathe(Spline::linear, points, 1e-3);
                    },
                    true},
        ClosureCase{"SorWithCaps",
                    [] {
                        const Vec2 points[] = {{0, -1}, {1, 0}, {0.5, 1}, {0.8, 2}, {0.3, 3}};
                        return g::sor(points, false, 1e-3);
                    },
                    true},
        ClosureCase{"SorOpen",
                    [] {
                        const Vec2 points[] = {{0, -1}, {1, 0}, {0.5, 1}, {0.8, 2}, {0.3, 3}};
                        return g::sor(points, true, 1e-3);
                    },
                    false},
        ClosureCase{"PrismFrame", [] { return g::prism(Spline::linear, Sweep::linear, 0, 1, frame, false, 1e-3); },
                    true},
        // Where outlines cross, the even-odd region touches itself at a
        // corner, and four walls share the edge above it: a solid, but not
        // one whose every edge joins two faces.
        ClosureCase{"PrismCrossingSubShapes",
                    [] { return g::prism(Spline::linear, Sweep::linear, -1, 1, crossing, false, 1e-3); }, false},
        ClosureCase{"PrismSelfCrossing",
                    [] { return g::prism(Spline::linear, Sweep::linear, 0, 1, bowtie, false, 1e-3); }, false},
        ClosureCase{"PrismConicToTheApex",
                    [] { return g::prism(Spline::linear, Sweep::conic, 0, 1, frame, false, 1e-3); }, true},
        ClosureCase{"PrismConicBelowZero",
                    [] { return g::prism(Spline::linear, Sweep::conic, -1, -0.5, frame, false, 1e-3); }, true},
        ClosureCase{"PrismOpen", [] { return g::prism(Spline::linear, Sweep::linear, 0, 1, frame, true, 1e-3); },
                    false}),
    [](const testing::TestParamInfo<ClosureCase>& info) { return std::string(info.param.name); });

// The prism of a frame: its volume is its area times its height, exactly.
TEST(Tessellate, PrismFrameVolumeIsExact) {
    const Mesh mesh = g::prism(Spline::linear, Sweep::linear, 0.5, 2, frame, false, 1e-3);
    EXPECT_NEAR(g::signed_volume(mesh), (48 - 24) * 1.5, 1e-9);
    // Crossing squares: the overlap (2 by 2) is cut away from both.
    const Mesh cut = g::prism(Spline::linear, Sweep::linear, 0, 1, crossing, false, 1e-3);
    EXPECT_NEAR(g::signed_volume(cut), 16 + 16 - 2 * 4, 1e-9);
    // A conic frame from the apex: a third of the frame's prism.
    const Mesh conic = g::prism(Spline::linear, Sweep::conic, 0, 1, frame, false, 1e-3);
    EXPECT_NEAR(g::signed_volume(conic), 24.0 / 3, 1e-9);
}

// A polygon with holes and several sub-polygons: its area is what the
// even-odd rule leaves.
TEST(Tessellate, PolygonAreaFollowsTheEvenOddRule) {
    struct Case {
        const char* name;
        std::vector<Vec2> points;
        double area;
    };
    const Case cases[] = {
        {"LetterP",
         {{0, 0}, {0, 6}, {4, 6}, {4, 3}, {1, 3}, {1, 0}, {0, 0}, {1, 4}, {1, 5}, {3, 5}, {3, 4}, {1, 4}},
         4 * 3 + 1 * 3 - 2},
        {"UnclosedLast", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 4},
        {"ThreeHolesThreeIslands",
         {{0, 0},   {1, 0},   {0, 1},   {0, 0},   {.3, .7}, {.4, .7}, {.3, .8}, {.3, .7}, {.5, .5}, {.6, .5},
          {.5, .6}, {.5, .5}, {.7, .3}, {.8, .3}, {.7, .4}, {.7, .3}, {.5, .2}, {.6, .2}, {.5, .3}, {.5, .2},
          {.2, .5}, {.3, .5}, {.2, .6}, {.2, .5}, {.1, .1}, {.2, .1}, {.1, .2}, {.1, .1}},
         // Three small triangles (0.005 each) stand outside the large one on
         // its edge, three cut holes in it: the two kinds cancel.
         0.5 + 3 * 0.005 - 3 * 0.005},
        {"SameSquareTwice", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 0},
        {"Bowtie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = g::polygon(c.points, 1e-3);
        EXPECT_NEAR(g::surface_area(mesh), c.area, 1e-12);
        EXPECT_NEAR(g::signed_volume(mesh), 0, 1e-12);
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const Vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                       d = mesh.positions[mesh.indices[t + 2]];
            ASSERT_GT(g::cross(b - a, d - a).z, 0) << "faces +z";
        }
    }
}

// The lathe and the sor of a straight slanted line are a frustum: the
// volume of their closed meshes is the frustum's within the bound.
// A Bezier patch reproduces polynomials of degree 3: control points laid
// out evenly in x and z give x and z themselves, and heights 0, 0, 0, 1
// along a row give y = x^3 exactly. Each point of the mesh lies there, the
// grid is POV-Ray's 2^u by 2^v pieces, the corners are the corner points,
// and the normals are the surface's.
TEST(Tessellate, BicubicPatchIsItsBezierSurface) {
    Vec3 points[16];
    const double heights[4] = {0, 0, 0, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            points[4 * row + column] = {column / 3.0, heights[column], row / 3.0};
    for (const auto& [u, v] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{5, 5}, std::pair{-2, 40}}) {
        SCOPED_TRACE(std::to_string(u) + " by " + std::to_string(v) + " steps");
        const Mesh mesh = g::bicubic_patch(points, u, v);
        const std::size_t across = std::size_t{1} << std::clamp(u, 0, g::most_patch_steps);
        const std::size_t down = std::size_t{1} << std::clamp(v, 0, g::most_patch_steps);
        EXPECT_EQ(mesh.triangle_count(), 2 * across * down);
        EXPECT_EQ(mesh.positions.size(), (across + 1) * (down + 1));
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            const Vec3 p = mesh.positions[i];
            EXPECT_NEAR(p.y, p.x * p.x * p.x, 1e-12);
            // The normal of y = x^3 is (-3x^2, 1, 0), made of length 1, to
            // either side.
            const Vec3 n = g::normalized(Vec3{-3 * p.x * p.x, 1, 0});
            EXPECT_NEAR(std::abs(g::dot(mesh.normals[i], n)), 1, 1e-9) << p.x << " " << p.z;
        }
        // The triangles face the side the normals point to.
        for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
            const Vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                       c = mesh.positions[mesh.indices[t + 2]];
            EXPECT_GT(g::dot(g::cross(b - a, c - a), mesh.normals[mesh.indices[t]]), 0);
        }
        for (const Vec3 corner : {points[0], points[3], points[12], points[15]})
            EXPECT_NE(std::find(mesh.positions.begin(), mesh.positions.end(), corner), mesh.positions.end());
        EXPECT_NEAR(g::surface_area(mesh), 0, 2) << "a sheet of about 1.5 square units";
        EXPECT_FALSE(g::is_closed(mesh));
    }
    // Fewer than 16 points, or one not finite, make no surface.
    EXPECT_EQ(g::bicubic_patch(std::span<const Vec3>(points, 15), 2, 2).triangle_count(), 0u);
    points[5].x = std::numeric_limits<double>::infinity();
    EXPECT_EQ(g::bicubic_patch(points, 2, 2).triangle_count(), 0u);
}

TEST(Tessellate, LatheAndSorOfALineAreAFrustum) {
    const Vec2 line[] = {{0, 0}, {1, 0}, {0.5, 2}, {0, 2}};
    const double exact = pi * 2 * (1 + 0.5 + 0.25) / 3;
    for (const double delta : {1e-2, 1e-3}) {
        const Mesh lathe = g::lathe(Spline::linear, line, delta);
        EXPECT_TRUE(g::is_closed(lathe));
        EXPECT_LE(std::fabs(g::signed_volume(lathe) - exact), delta * 2 * pi * (1 + delta) * (3 + delta));
        // A sor whose steering points continue the line: r² of a line is a
        // quadratic in h, which the sor's cubic matches exactly.
        const Vec2 sor_points[] = {{1.25, -1}, {1, 0}, {0.5, 2}, {0.25, 3}};
        const Mesh sor = g::sor(sor_points, false, delta);
        EXPECT_TRUE(g::is_closed(sor));
        EXPECT_LE(std::fabs(g::signed_volume(sor) - exact), delta * 2 * pi * (1 + delta) * (3 + delta));
    }
}

// --- Silhouettes against POV-Ray -------------------------------------------

struct SilhouetteCase {
    const char* name;
    std::string pov;                   // the object as POV-Ray reads it
    std::function<Mesh(double)> make;  // the same shape at a max_error
    double size;
};

std::string pov_points(std::span<const Vec2> points) {
    std::string text = std::to_string(points.size());
    for (const Vec2& p : points) text += ", <" + zem_test::pov_number(p.x) + ", " + zem_test::pov_number(p.y) + ">";
    return text;
}

const Vec2 goblet[] = {{0, 0},     {0.8, 0},   {0.3, 0.3}, {0.2, 1.2}, {0.9, 1.6},
                       {1.1, 2.4}, {0.9, 2.4}, {0.7, 1.8}, {0, 1.6}};
const Vec2 quad_prism[] = {{1, -1}, {0, 0}, {6, 0}, {6, 8}, {0, 8}, {0, 0},
                           {2, 0},  {1, 1}, {5, 1}, {5, 7}, {1, 7}, {1, 1}};
const Vec2 cubic_prism[] = {{1, -1}, {0, 0}, {6, 0}, {6, 8}, {0, 8}, {0, 0}, {-1, 1},
                            {2, 0},  {1, 1}, {5, 1}, {5, 7}, {1, 7}, {1, 1}, {0, 2}};
const Vec2 vase[] = {
    {0, 0},        {0.118143, 0},       {0.620253, 0.540084}, {0.210970, 0.827004}, {0.194093, 0.962025},
    {0.286920, 1}, {0.468354, 1.033755}};
const Vec2 triangles28[] = {{0, 0},   {1, 0},   {0, 1},   {0, 0},   {.3, .7}, {.4, .7}, {.3, .8},
                            {.3, .7}, {.5, .5}, {.6, .5}, {.5, .6}, {.5, .5}, {.7, .3}, {.8, .3},
                            {.7, .4}, {.7, .3}, {.5, .2}, {.6, .2}, {.5, .3}, {.5, .2}, {.2, .5},
                            {.3, .5}, {.2, .6}, {.2, .5}, {.1, .1}, {.2, .1}, {.1, .2}, {.1, .1}};

// A dome's 16 control points, row by row, its corners low, its middle high.
const Vec3 canopy[] = {{-0.8, 0.4, -0.8}, {-0.3, 0.8, -0.8}, {0.3, 0.8, -0.8}, {0.8, 0.4, -0.8},
                       {-0.8, 0.8, -0.3}, {-0.3, 2.2, -0.3}, {0.3, 2.2, -0.3}, {0.8, 0.8, -0.3},
                       {-0.8, 0.8, 0.3},  {-0.3, 2.2, 0.3},  {0.3, 2.2, 0.3},  {0.8, 0.8, 0.3},
                       {-0.8, 0.4, 0.8},  {-0.3, 0.8, 0.8},  {0.3, 0.8, 0.8},  {0.8, 0.4, 0.8}};

std::string pov_points3(std::span<const Vec3> points) {
    std::string text;
    for (const Vec3& p : points) {
        if (!text.empty()) text += ", ";
        text +=
            "<" + zem_test::pov_number(p.x) + ", " + zem_test::pov_number(p.y) + ", " + zem_test::pov_number(p.z) + ">";
    }
    return text;
}

std::vector<SilhouetteCase> silhouette_cases() {
    const auto lathe_case = [](const char* name, const char* keyword, Spline spline) {
        return SilhouetteCase{name, std::string("lathe { ") + keyword + " " + pov_points(goblet) + " }",
                              [spline](double d) { return g::lathe(spline, goblet, d); }, 2.4};
    };
    const auto prism_case = [](const char* name, const char* keywords, Spline spline, Sweep sweep, double h1, double h2,
                               std::span<const Vec2> points) {
        return SilhouetteCase{name,
                              std::string("prism { ") + keywords + " " + zem_test::pov_number(h1) + ", " +
                                  zem_test::pov_number(h2) + ", " + pov_points(points) + " }",
                              [=](double d) { return g::prism(spline, sweep, h1, h2, points, false, d); }, 8};
    };
    return {
        lathe_case("LatheLinear", "linear_spline", Spline::linear),
        lathe_case("LatheQuadratic", "quadratic_spline", Spline::quadratic),
        lathe_case("LatheCubic", "cubic_spline", Spline::cubic),
        {"Sor", "sor { " + pov_points(vase) + " }", [](double d) { return g::sor(vase, false, d); }, 1},
        {"SorOpen", "sor { " + pov_points(vase) + " open }", [](double d) { return g::sor(vase, true, d); }, 1},
        prism_case("PrismLinear", "linear_spline linear_sweep", Spline::linear, Sweep::linear, 0, 1, frame),
        prism_case("PrismQuadratic", "quadratic_spline", Spline::quadratic, Sweep::linear, 0, 1, quad_prism),
        prism_case("PrismCubic", "cubic_spline", Spline::cubic, Sweep::linear, -1, 1, cubic_prism),
        prism_case("PrismConic", "linear_spline conic_sweep", Spline::linear, Sweep::conic, 0.3, 1, frame),
        prism_case("PrismConicBelowZero", "cubic_spline conic_sweep", Spline::cubic, Sweep::conic, -1, -0.4,
                   cubic_prism),
        {"PolygonLetterP",
         "polygon { 12, <0, 0>, <0, 6>, <4, 6>, <4, 3>, <1, 3>, <1,0>, <0, 0>, <1, 4>, <1, 5>, <3, 5>, <3, 4>, <1, 4> "
         "}",
         [](double d) {
             const Vec2 p[] = {{0, 0}, {0, 6}, {4, 6}, {4, 3}, {1, 3}, {1, 0},
                               {0, 0}, {1, 4}, {1, 5}, {3, 5}, {3, 4}, {1, 4}};
             return g::polygon(p, d);
         },
         6},
        {"PolygonHolesAndIslands", "polygon { " + pov_points(triangles28) + " }",
         [](double d) { return g::polygon(triangles28, d); }, 1},
        {"SuperellipsoidStar", "superellipsoid { <3, 2.5> }", [](double d) { return g::superellipsoid(3, 2.5, d); }, 2},
        {"SuperellipsoidRoundedBox", "superellipsoid { <0.2, 0.1> }",
         [](double d) { return g::superellipsoid(0.2, 0.1, d); }, 2},
        {"SuperellipsoidPillow", "superellipsoid { <0.5, 2> }", [](double d) { return g::superellipsoid(0.5, 2, d); },
         2},
        {"BicubicPatchCanopy", "bicubic_patch { type 1 u_steps 4 v_steps 4 " + pov_points3(canopy) + " }",
         [](double) { return g::bicubic_patch(canopy, 4, 4); }, 2},
        {"BicubicPatchFewSteps", "bicubic_patch { type 0 u_steps 1 v_steps 2 " + pov_points3(canopy) + " }",
         [](double) { return g::bicubic_patch(canopy, 1, 2); }, 2},
        {"Torus", "torus { 1, 0.25 }", [](double d) { return g::torus(1, 0.25, d); }, 2.5},
        {"SpindleTorus", "torus { 0.3, 0.8 }", [](double d) { return g::torus(0.3, 0.8, d); }, 2.2},
    };
}

void PrintTo(const SilhouetteCase& c, std::ostream* out) { *out << c.name; }

class Silhouette : public testing::TestWithParam<SilhouetteCase> {};

TEST_P(Silhouette, MatchesPovRay) {
    if (!zem_test::povray_available()) {
        if (zem_test::running_in_ci()) FAIL() << "povray is missing";
        GTEST_SKIP() << "povray is missing";
    }
    const SilhouetteCase& c = GetParam();
    const Mesh mesh = c.make(1e-3 * c.size);
    ASSERT_GT(mesh.triangle_count(), 0u);
    const std::string object = c.pov.substr(0, c.pov.size() - 1) + " pigment { rgb 1 } }\n";
    const zem_test::SilhouetteMatch match = zem_test::match_silhouette(zem_test::camera_around(mesh), mesh, object);
    ASSERT_TRUE(match.rendered) << match.errors;
    ASSERT_GT(match.ours, 1000u) << "the shape fills a fair part of the picture";
    EXPECT_GE(match.iou, 0.99) << "ours " << match.ours << " pixels, POV-Ray's " << match.theirs;
}

INSTANTIATE_TEST_SUITE_P(Tessellate, Silhouette, testing::ValuesIn(silhouette_cases()),
                         [](const testing::TestParamInfo<SilhouetteCase>& info) {
                             return std::string(info.param.name);
                         });

// The rasteriser itself: a square seen face on fills the pixels POV-Ray's
// camera geometry gives it.
TEST(Raster, SquareFaceOnCoversItsProjection) {
    const Mesh square = g::polygon(std::vector<Vec2>{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 1e-3);
    zem_test::Camera camera;
    camera.location = {0, 0, -4};
    camera.look_at = {0, 0, 0};
    camera.angle = 2 * std::atan(0.5) * 180 / pi;  // 4 units across at distance 4
    camera.right_up_ratio = 1;
    const zem_test::Placed placed{&square, {}};
    const zem_test::Mask mask = zem_test::rasterize(camera, {&placed, 1}, 100, 100);
    // The square spans 2 of the 4 units across: 50 by 50 pixels, centred.
    EXPECT_EQ(mask.count(), 2500u);
    EXPECT_EQ(mask.bits[50 * 100 + 50], 1);
    EXPECT_EQ(mask.bits[10 * 100 + 10], 0);
    // Moved right by a transform, it is seen to the right.
    zem_test::Placed moved{&square, {}};
    moved.transform.offset = {1, 0, 0};
    const zem_test::Mask right = zem_test::rasterize(camera, {&moved, 1}, 100, 100);
    EXPECT_EQ(right.bits[50 * 100 + 80], 1);
    EXPECT_EQ(right.bits[50 * 100 + 20], 0);
}

// --- Hostile parameters -----------------------------------------------------

// Calls that must end cleanly: each either gives an empty mesh (no surface,
// or a parameter that is not a number) or a mesh within the budget.
TEST(Tessellate, HostileParametersEndCleanly) {
    struct Case {
        const char* name;
        std::function<Mesh()> make;
        bool empty;
    };
    std::vector<Vec2> many(65535);
    for (std::size_t i = 0; i < many.size(); ++i) {
        const double a = 2 * pi * static_cast<double>(i) / static_cast<double>(many.size());
        many[i] = {2 + std::cos(a), std::sin(a)};
    }
    std::vector<Vec2> many_heights(65535);
    for (std::size_t i = 0; i < many_heights.size(); ++i) {
        many_heights[i] = {1 + 0.5 * std::sin(static_cast<double>(i) / 100), static_cast<double>(i)};
    }
    // The same points as one closed cubic sub-shape: a steering point, the
    // points and their first again, and a steering point after.
    std::vector<Vec2> many_cubic{many.back()};
    many_cubic.insert(many_cubic.end(), many.begin(), many.end());
    many_cubic.insert(many_cubic.end(), {many[0], many[1]});
    const std::vector<Vec2> same_point(65535, Vec2{1, 1});
    const Case cases[] = {
        {"SphereNaNRadius",
         [] {
             return g::sphere({0, 0, 0}, nan, 1e-3);
         },
         true},
        {"SphereInfiniteCentre",
         [] {
             return g::sphere({inf, 0, 0}, 1, 1e-3);
         },
         true},
        {"SphereZeroRadius",
         [] {
             return g::sphere({0, 0, 0}, 0, 1e-3);
         },
         true},
        {"SphereZeroError",
         [] {
             return g::sphere({0, 0, 0}, 1, 0);
         },
         false},
        {"SphereNegativeError",
         [] {
             return g::sphere({0, 0, 0}, 1, -1);
         },
         false},
        {"SphereNaNError",
         [] {
             return g::sphere({0, 0, 0}, 1, nan);
         },
         false},
        {"SphereTinyError",
         [] {
             return g::sphere({0, 0, 0}, 1, 1e-300);
         },
         false},
        {"SphereHugeError",
         [] {
             return g::sphere({0, 0, 0}, 1, 1e300);
         },
         false},
        {"SphereHugeRadius",
         [] {
             return g::sphere({0, 0, 0}, 1e300, 1e-3);
         },
         false},
        {"BoxFlat",
         [] {
             return g::box({0, 0, 0}, {1, 0, 1}, 1e-3);
         },
         true},
        {"BoxNaN",
         [] {
             return g::box({0, nan, 0}, {1, 1, 1}, 1e-3);
         },
         true},
        {"ConeNoLength",
         [] {
             return g::cone({1, 1, 1}, 1, {1, 1, 1}, 2, false, 1e-3);
         },
         true},
        {"ConeNoRadii",
         [] {
             return g::cone({0, 0, 0}, 0, {0, 1, 0}, 0, false, 1e-3);
         },
         true},
        {"ConeHugeAxis",
         [] {
             return g::cone({-1e308, 0, 0}, 1, {1e308, 0, 0}, 1, false, 1e-3);
         },
         true},
        {"CylinderNaNError",
         [] {
             return g::cylinder({0, 0, 0}, {0, 1, 0}, 1, false, nan);
         },
         false},
        {"TorusNegativeMinor", [] { return g::torus(1, -0.5, 1e-3); }, true},
        {"TorusNegativeMajor", [] { return g::torus(-1, 0.5, 1e-3); }, true},
        {"TorusTinyError", [] { return g::torus(1, 0.5, 1e-300); }, false},
        {"DiscHoleTooLarge",
         [] {
             return g::disc({0, 0, 0}, {0, 1, 0}, 1, 2, 1e-3);
         },
         true},
        {"DiscZeroNormal",
         [] {
             return g::disc({0, 0, 0}, {0, 0, 0}, 1, 0, 1e-3);
         },
         true},
        {"TriangleCollinear",
         [] {
             return g::triangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 1e-3);
         },
         true},
        {"SmoothTriangleNaNNormal",
         [] {
             return g::smooth_triangle({0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 1e-3);
         },
         false},
        {"PolygonNaN",
         [] {
             return g::polygon(std::vector<Vec2>{{0, 0}, {1, nan}, {1, 1}}, 1e-3);
         },
         true},
        {"PolygonOnePointMany", [&] { return g::polygon(same_point, 1e-3); }, true},
        {"PolygonMany", [&] { return g::polygon(many, 1e-3); }, false},
        {"SuperellipsoidZero", [] { return g::superellipsoid(0, 1, 1e-3); }, true},
        {"SuperellipsoidNaN", [] { return g::superellipsoid(nan, 1, 1e-3); }, true},
        {"SuperellipsoidExtreme", [] { return g::superellipsoid(1e-9, 1e9, 1e-300); }, false},
        {"LatheTooFewPoints",
         [] {
             return g::lathe(Spline::cubic, std::vector<Vec2>{{1, 0}, {1, 1}, {1, 2}}, 1e-3);
         },
         true},
        {"LatheUnknownSpline", [] { return g::lathe(static_cast<Spline>(7), cup, 1e-3); }, true},
        {"LatheOnTheAxis",
         [] {
             return g::lathe(Spline::linear, std::vector<Vec2>{{0, 0}, {0, 1}}, 1e-3);
         },
         true},
        {"LatheManyPointsTinyError", [&] { return g::lathe(Spline::cubic, many, 1e-300); }, false},
        {"LatheOnePointMany", [&] { return g::lathe(Spline::quadratic, same_point, 1e-3); }, true},
        {"SorFallingHeights",
         [] {
             return g::sor(std::vector<Vec2>{{1, 0}, {1, 1}, {1, 0.5}, {1, 2}}, false, 1e-3);
         },
         true},
        {"SorManyPointsTinyError", [&] { return g::sor(many_heights, false, 1e-300); }, false},
        {"PrismEqualHeights", [] { return g::prism(Spline::linear, Sweep::linear, 1, 1, frame, false, 1e-3); }, true},
        {"PrismConicAcrossZero", [] { return g::prism(Spline::linear, Sweep::conic, -1, 1, frame, false, 1e-3); },
         true},
        {"PrismUnknownSweep", [] { return g::prism(Spline::linear, static_cast<Sweep>(5), 0, 1, frame, false, 1e-3); },
         true},
        {"PrismCubicNotClosed",
         [] {
             return g::prism(Spline::cubic, Sweep::linear, 0, 1, std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                             false, 1e-3);
         },
         true},
        {"PrismManyPointsTinyError",
         [&] { return g::prism(Spline::cubic, Sweep::linear, 0, 1, many_cubic, false, 1e-300); }, false},
        {"PrismOnePointMany", [&] { return g::prism(Spline::linear, Sweep::linear, 0, 1, same_point, false, 1e-3); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = c.make();
        if (c.empty) {
            EXPECT_EQ(mesh.triangle_count(), 0u);
            continue;
        }
        EXPECT_GT(mesh.triangle_count(), 0u);
        EXPECT_LE(mesh.triangle_count(), std::max<std::size_t>(g::max_triangles, 12 * 65535));
        for (const Vec3& p : mesh.positions)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        for (const Vec3& n : mesh.normals) ASSERT_NEAR(g::length(n), 1, 1e-9);
    }
}

}  // namespace
