// The iso-surface mesher and the fields of blob, quadric and poly: closed
// and outward-facing meshes, volumes against a sampled estimate of the
// field's solid, distances from the surface within the tolerance, the
// same mesh on any number of threads, silhouettes against POV-Ray's own
// renders, and hostile fields that end in bounded time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <ostream>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/iso_fields.h"
#include "geometry/iso_surface.h"
#include "geometry/julia.h"
#include "support/cli.h"
#include "support/glb.h"
#include "support/text_compare.h"
#include "support/raster.h"
#include "support/zem_text.h"

namespace {

namespace g = zem::geometry;
using g::Box;
using g::Mesh;
using g::Vec3;
constexpr double pi = std::numbers::pi;
// Makes a quadric whose value is NaN at any point, since even NaN * 0 is NaN. Comparisons with
// zero are then false, so such a field has no inside.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The volume of {field < 0} inside the box, by counting random points: the
// estimate and its standard error.
struct Estimate {
    // The error is one standard error, in the same cubic units as the volume.
    double volume, error;
};
// The fixed seed makes the estimate repeat from run to run, so a case near its bound does not pass
// on one run and fail on the next.
Estimate sampled_volume(const g::IsoField& field, const Box& box, int samples = 400000) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    const Vec3 e = box.max - box.min;
    int inside = 0;
    for (int n = 0; n < samples; ++n) {
        // Braces evaluate their initialisers from left to right, so the draws go to x, y and z in
        // that order. A call with parentheses would leave the order to the compiler.
        const Vec3 p{box.min.x + e.x * unit(random), box.min.y + e.y * unit(random), box.min.z + e.z * unit(random)};
        // Inside means strictly negative: a point exactly on the surface, or one where the field
        // is NaN, counts as outside.
        if (field.value(p) < 0) ++inside;
    }
    const double whole = e.x * e.y * e.z, f = static_cast<double>(inside) / samples;
    // The binomial standard error, scaled to the box. With a quarter of 400000 points inside, it
    // is sqrt(0.25 * 0.75 / 400000), about 0.0007 of the box's volume. With no point inside, or
    // all of them, it is 0.
    return {whole * f, whole * std::sqrt(f * (1 - f) / samples)};
}

// A NaN length fails, because its comparison is false. An empty list passes, so the volume test
// also compares the number of normals with the number of positions.
bool all_unit(const std::vector<Vec3>& normals) {
    return std::all_of(normals.begin(), normals.end(), [](Vec3 n) { return std::abs(g::length(n) - 1) < 1e-9; });
}

double diagonal(const Box& b) { return g::length(b.max - b.min); }

// --- Closed, outward, and of the solid's volume --------------------------

struct VolumeCase {
    const char* name;
    g::IsoField field;
    Box region;
    double tolerance;  // of the region's diagonal
    // Whether the solid runs into the region's faces, so that the mesh has to be capped there with
    // triangles of iso_wall_material.
    bool reaches_walls;
};

// GoogleTest finds this function by argument-dependent lookup and prints the parameter with it.
// Without it, a failure would show the bytes of the struct.
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

// A quaternion cube julia fractal, its field and the cube around its
// sphere, as the glTF target meshes it.
const g::Julia cube_julia = [] {
    g::JuliaParameters p;
    p.c[0] = -0.4, p.c[1] = 0.3, p.c[2] = 0.2, p.c[3] = 0.1;
    p.function = g::JuliaFunction::cube;
    p.max_iteration = 6;
    return g::prepare_julia(p).julia;
}();

g::IsoField julia_field_of(const g::Julia& julia) {
    // The lambda holds its own copy of the julia, so the field may outlive the argument;
    // julia_case relies on this, as it passes a local variable.
    return {[julia](Vec3 p) { return g::julia_field(julia, p); }, {}, 30.0 * julia.iterations};
}

Box julia_box(const g::Julia& julia) {
    // One percent more than the radius keeps the faces of the cube off the sphere, so the surface
    // is not cut and the volume case can expect no walls.
    const double r = 1.01 * julia.radius;
    return {{-r, -r, -r}, {r, r, r}};
}

std::vector<VolumeCase> volume_cases() {
    // A component is two ends, a radius, a strength and a transform. Equal ends make a sphere,
    // different ones a cylinder, as with rod below, and a negative strength takes away from the
    // field, as with hole.
    const g::BlobComponent a{{-0.5, 0, 0}, {-0.5, 0, 0}, 1, 1, {}};
    const g::BlobComponent b{{0.6, 0.2, 0}, {0.6, 0.2, 0}, 0.9, 1, {}};
    const g::BlobComponent hole{{0, 0, 0.3}, {0, 0, 0.3}, 0.6, -2, {}};
    const g::BlobComponent rod{{-1, -1, 0}, {1, 1, 0.5}, 0.5, 1.5, {}};
    // Static, so that the lists are still there when the returned cases are used, long after this
    // function has ended.
    static const std::vector<g::BlobComponent> pair{a, b}, holed{a, b, hole}, capsule{rod};
    const Box blob_box{{-2, -1.5, -1.5}, {2, 1.5, 1.5}};
    // A torus of radii 1 and 0.3 as the quartic (x²+y²+z²+R²-r²)² - 4R²(x²+z²)
    // in POV-Ray's order of terms.
    static const std::vector<double> torus = [] {
        // k is 1 - 0.09 = 0.91, the constant beside x²+y²+z² in the squared bracket.
        const double R = 1, r = 0.3, k = R * R - r * r;
        std::vector<double> c(35, 0);
        // Exponents (i, j, k) of x, y, z in POV-Ray's order for order 4.
        int at = 0;
        // The exponents run downwards, x slowest and z fastest, over the terms whose sum is at
        // most 4. So x⁴ is at index 0, x³y at 1, x³z at 2, x³ at 3, x²y² at 4, and the constant at
        // 34, the last of the 35.
        for (int i = 4; i >= 0; --i)
            for (int j = 4 - i; j >= 0; --j)
                for (int l = 4 - i - j; l >= 0; --l, ++at) {
                    const auto is = [&](int a, int b, int cc) { return i == a && j == b && l == cc; };
                    if (is(4, 0, 0) || is(0, 4, 0) || is(0, 0, 4)) c[at] = 1;
                    if (is(2, 2, 0) || is(2, 0, 2) || is(0, 2, 2)) c[at] = 2;
                    // Squaring (s + k), with s = x²+y²+z², gives s² + 2ks + k². The subtracted 4R²
                    // touches only x² and z², which get 1.82 - 4 = -2.18, while y² keeps 1.82 and
                    // the constant is 0.8281.
                    if (is(2, 0, 0) || is(0, 0, 2)) c[at] = 2 * k - 4 * R * R;
                    if (is(0, 2, 0)) c[at] = 2 * k;
                    if (is(0, 0, 0)) c[at] = k * k;
                }
        return c;
    }();
    // The closed solids lie wholly inside their regions: the first ellipsoid has half axes 1, 0.5
    // and 2/3 in a box of 1.1, 0.6 and 0.8. The hyperboloid and the paraboloid have no end, so the
    // box cuts them and they expect walls. Only a bounded quadric may have the result of
    // quadric_bounds dereferenced unchecked, as here.
    return {
        {"Ellipsoid",
         g::quadric_field({1, 4, 2.25}, {0, 0, 0}, {0, 0, 0}, -1),
         {{-1.1, -0.6, -0.8}, {1.1, 0.6, 0.8}},
         0.01,
         false},
        {"TiltedEllipsoid", g::quadric_field({1, 2, 3}, {0.5, -0.4, 0.3}, {0.2, 0, -0.1}, -1),
         *g::quadric_bounds({1, 2, 3}, {0.5, -0.4, 0.3}, {0.2, 0, -0.1}, -1), 0.01, false},
        {"HyperboloidInABox",
         g::quadric_field({1, -1, 1}, {0, 0, 0}, {0, 0, 0}, -0.25),
         {{-1, -1, -1}, {1, 1, 1}},
         0.01,
         true},
        {"ParaboloidCutByAnOffsetBox",
         g::quadric_field({1, 0, 1}, {0, 0, 0}, {0, -1, 0}, 0),
         {{-0.7, -0.2, -0.9}, {1.3, 1.5, 0.4}},
         0.01,
         true},
        {"QuarticTorus", g::poly_field(4, torus), {{-1.4, -0.4, -1.4}, {1.4, 0.4, 1.4}}, 0.01, false},
        {"BlobPair", g::blob_field(pair, 0.5), blob_box, 0.01, false},
        {"BlobWithNegativeComponent", g::blob_field(holed, 0.5), blob_box, 0.01, false},
        {"BlobCylinder", g::blob_field(capsule, 0.4), {{-1.6, -1.6, -0.6}, {1.6, 1.6, 1.1}}, 0.01, false},
        {"JuliaQuaternionCube", julia_field_of(cube_julia), julia_box(cube_julia), 0.01, false},
    };
}

class IsoVolume : public testing::TestWithParam<VolumeCase> {};

// The checks build on one another: the signed volume means something only for a closed mesh, and
// the distances use the same δ as the volume's bound.
TEST_P(IsoVolume, ClosedOutwardAndOfTheSampledVolume) {
    const VolumeCase& c = GetParam();
    const double size = diagonal(c.region);
    const g::IsoMesh made = g::iso_surface(c.field, c.region, c.tolerance * size);
    ASSERT_TRUE(made.error.empty()) << made.error;
    const Mesh& mesh = made.mesh;
    ASSERT_GT(mesh.triangle_count(), 100u);
    // The bounds below use the tolerance asked for, which a mesh made with coarser cells need not
    // meet.
    EXPECT_FALSE(made.coarsened);
    EXPECT_TRUE(g::is_closed(mesh));
    EXPECT_TRUE(all_unit(mesh.normals));
    EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
    const bool walls =
        std::find(mesh.materials.begin(), mesh.materials.end(), g::iso_wall_material) != mesh.materials.end();
    EXPECT_EQ(walls, c.reaches_walls);
    // Within δ of the surface, the mesh's volume differs from the solid's by
    // at most δ times the area (taken as the mesh's, a few percent off).
    const Estimate sampled = sampled_volume(c.field, c.region);
    const double delta = c.tolerance * size;
    // The allowance is the mesher's error plus four standard errors of the sampling, so that
    // chance in the estimate hardly ever fails the test.
    const double bound = delta * g::surface_area(mesh) + 4 * sampled.error;
    // The sign checks the facing too. An inside-out mesh of the first ellipsoid would give about
    // -1.4 against a sampled 1.4, far beyond its bound of about 0.2.
    EXPECT_NEAR(g::signed_volume(mesh), sampled.volume, bound) << "sampled ± " << sampled.error;
    // Every triangle's middle lies within δ of the boundary of the solid
    // cut by the box: the solid's sign changes within δ of it along its
    // normal, one way or the other.
    const auto solid = [&](Vec3 p) {
        // The largest of the six offsets from the faces: negative inside the box, positive outside
        // it.
        const double d = std::max({c.region.min.x - p.x, p.x - c.region.max.x, c.region.min.y - p.y,
                                   p.y - c.region.max.y, c.region.min.z - p.z, p.z - c.region.max.z});
        // The larger of two fields is negative only where both are, which is the intersection. The
        // box has to take part because the field itself need not change sign at a wall triangle.
        // Only the sign is used, so the two need not share a scale.
        return std::max(c.field.value(p), d);
    };
    double worst = 0;
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        const Vec3 a = mesh.positions[mesh.indices[3 * t]], b = mesh.positions[mesh.indices[3 * t + 1]],
                   cc = mesh.positions[mesh.indices[3 * t + 2]];
        const Vec3 m = (a + b + cc) / 3;
        const Vec3 n = g::normalized(g::cross(b - a, cc - a));
        // The middle of a flat triangle falls to either side of a curved surface, so the search
        // looks for a change from whichever side it is on.
        const bool inside = solid(m) < 0;
        // The search steps outwards both ways from δ/64 by factors of 1.25 and gives up from 8δ
        // on. The last step within δ is 1.25^18 / 64, about 0.87δ, and the next is about 1.08δ. So
        // a triangle passes only if the sign has changed by 0.87δ, and the reported distance is
        // rounded up to a step.
        double reach = delta / 64;
        while (reach < 8 * delta && (solid(m - n * reach) < 0) == inside && (solid(m + n * reach) < 0) == inside)
            reach *= 1.25;
        worst = std::max(worst, reach);
    }
    EXPECT_LE(worst, delta) << "a triangle's middle lies " << worst / delta << " δ from the surface";
}

// The names become part of the test names, so they must be unique within the suite and made of
// letters and digits; GoogleTest rejects spaces or dashes there.
INSTANTIATE_TEST_SUITE_P(Iso, IsoVolume, testing::ValuesIn(volume_cases()),
                         [](const testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

// --- Silhouettes against POV-Ray -------------------------------------------

struct SilhouetteCase {
    const char* name;
    // Must end with the object's closing brace and nothing after it: the test cuts off the last
    // character to add a pigment.
    std::string pov;  // the object as POV-Ray reads it
    g::IsoField field;
    Box region;
};

void PrintTo(const SilhouetteCase& c, std::ostream* out) { *out << c.name; }

// The coefficients of a poly in POV-Ray's order, from a function of the
// exponents.
std::vector<double> poly_terms(int order, const std::function<double(int, int, int)>& coefficient) {
    // Order 3 gives 20 terms, from x³ down to the constant. The same list goes to poly_field and
    // into POV-Ray's text, so a wrong order here would reach both.
    std::vector<double> c;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k) c.push_back(coefficient(i, j, k));
    return c;
}

std::string pov_list(const std::vector<double>& values) {
    std::string text;
    // The separator goes before each value but the first, since POV-Ray's vector gets its closing
    // bracket straight after the list.
    for (const double v : values) text += (text.empty() ? "" : ", ") + zem_test::pov_number(v);
    return text;
}

// A torus of radii 1 and 0.3 about y, (x²+y²+z²+R²-r²)² - 4R²(x²+z²), with
// terms that tell the order apart: x³ and y z² and x y, each once.
double lumpy_torus(int i, int j, int k) {
    const double R = 1, r = 0.3, q = R * R - r * r;
    const auto is = [&](int a, int b, int c) { return i == a && j == b && k == c; };
    if (is(4, 0, 0) || is(0, 4, 0) || is(0, 0, 4)) return 1;
    if (is(2, 2, 0) || is(2, 0, 2) || is(0, 2, 2)) return 2;
    if (is(2, 0, 0) || is(0, 0, 2)) return 2 * q - 4 * R * R;
    if (is(0, 2, 0)) return 2 * q;
    if (is(0, 0, 0)) return q * q;
    // The torus alone is the same with x and z exchanged, which would hide a mix-up of the two.
    // These three terms are not symmetric: reading y z² as y² z, say, changes the silhouette.
    if (is(3, 0, 0)) return 0.6;
    if (is(0, 1, 2)) return -0.9;
    if (is(1, 1, 0)) return 0.5;
    return 0;
}

// A cubic: z - (x³ - 3 x y²)/2 - 0.2 y, a monkey saddle leaning on y.
double monkey_saddle(int i, int j, int k) {
    if (i == 3 && j == 0 && k == 0) return -0.5;
    // Taking away (x³ - 3xy²)/2 leaves -0.5 for x³ and, with the two minus signs, +1.5 for xy².
    if (i == 1 && j == 2 && k == 0) return 1.5;
    if (i == 0 && j == 0 && k == 1) return 1;
    if (i == 0 && j == 1 && k == 0) return -0.2;
    return 0;
}

// Writes the region given to the mesher as POV-Ray's box, so that both cut an unbounded solid at
// the same planes.
std::string pov_box(const Box& b) {
    return "box { <" + zem_test::pov_number(b.min.x) + ", " + zem_test::pov_number(b.min.y) + ", " +
           zem_test::pov_number(b.min.z) + ">, <" + zem_test::pov_number(b.max.x) + ", " +
           zem_test::pov_number(b.max.y) + ", " + zem_test::pov_number(b.max.z) + "> }";
}

// A julia fractal's field and the cube around its sphere, as the glTF
// target meshes it.
SilhouetteCase julia_case(const char* name, std::string pov, const g::JuliaParameters& parameters) {
    const g::Julia julia = g::prepare_julia(parameters).julia;
    // The case keeps the name as a bare pointer, so callers must pass a string that lives as long
    // as the tests, such as a literal.
    return {name, std::move(pov), julia_field_of(julia), julia_box(julia)};
}

// Most shapes here are stated twice, as POV-Ray's text and as numbers for the field. A change to
// one must be made to the other, or the test compares two different solids.
std::vector<SilhouetteCase> silhouette_cases() {
    g::JuliaParameters quaternion;
    quaternion.c[0] = -0.083, quaternion.c[1] = 0, quaternion.c[2] = -0.83, quaternion.c[3] = -0.025;
    quaternion.max_iteration = 8, quaternion.precision = 15;
    g::JuliaParameters hypercomplex;
    hypercomplex.c[0] = -0.4, hypercomplex.c[1] = 0.3, hypercomplex.c[2] = 0.2, hypercomplex.c[3] = 0.1;
    hypercomplex.algebra = g::JuliaAlgebra::hypercomplex, hypercomplex.function = g::JuliaFunction::cube;
    hypercomplex.max_iteration = 6, hypercomplex.precision = 200;
    // Keeps the constant, the algebra, the 6 iterations and the precision of the cube case, as the
    // text of the sliced case does.
    g::JuliaParameters sliced = hypercomplex;
    sliced.function = g::JuliaFunction::sqr;
    // The normal has length 1.5, not 1, so the case also covers a slice whose normal is not of
    // unit length.
    sliced.slice_normal[0] = 1, sliced.slice_normal[1] = 0.5, sliced.slice_normal[2] = 0, sliced.slice_normal[3] = 1;
    sliced.slice_distance = 0.3;
    static const std::vector<g::BlobComponent> pair{{{-0.5, 0, 0}, {-0.5, 0, 0}, 1, 1, {}},
                                                    {{0.6, 0.2, 0}, {0.6, 0.2, 0}, 0.9, 1, {}},
                                                    {{0.1, 0.9, 0.2}, {0.1, 0.9, 0.2}, 0.8, -2, {}}};
    // A cylinder to see its ends, a sphere stretched and turned by its own
    // transform, and a cylinder of negative strength.
    static const std::vector<g::BlobComponent> rods = [] {
        g::Affine stretched;  // scale <2, 0.6, 1> then rotate z*30, as POV-Ray's row vectors
        const double c = std::cos(pi / 6), s = std::sin(pi / 6);
        // Each row is the image of one axis: x goes to (1.73, 1) and y to (-0.3, 0.52). Row 3 is
        // the translation <0.3, 1.2, 0> of the text. The z row keeps its default, as z is neither
        // scaled nor turned.
        stretched.m[0][0] = 2 * c, stretched.m[0][1] = 2 * s;
        stretched.m[1][0] = -0.6 * s, stretched.m[1][1] = 0.6 * c;
        stretched.m[3][0] = 0.3, stretched.m[3][1] = 1.2;
        return std::vector<g::BlobComponent>{{{-1, -0.5, 0}, {1, -0.2, 0.6}, 0.6, 1.5, {}},
                                             {{0, 0, 0}, {0, 0, 0}, 0.7, 1, stretched},
                                             {{-0.4, -0.8, 0.3}, {0.5, 0.4, 0.3}, 0.35, -1, {}}};
    }();
    const Box big{{-2, -2, -2}, {2, 2, 2}};
    // Worked out once and used for both the field and the text, so the two cannot differ in a
    // coefficient.
    const std::vector<double> torus = poly_terms(4, lumpy_torus);
    const std::vector<double> saddle = poly_terms(3, monkey_saddle);
    const Box cut{{-1, -0.8, -1}, {1, 1, 1}};
    const Box torus_box{{-1.6, -0.6, -1.6}, {1.6, 0.6, 1.6}};
    return {
        {"BlobWithNegativeComponent",
         "blob { threshold 0.5 sphere { <-0.5, 0, 0>, 1, 1 } sphere { <0.6, 0.2, 0>, 0.9, 1 } "
         "sphere { <0.1, 0.9, 0.2>, 0.8, -2 } }",
         g::blob_field(pair, 0.5), g::blob_bounds(pair)},
        {"BlobCylindersAndATransformedSphere",
         "blob { threshold 0.4 cylinder { <-1, -0.5, 0>, <1, -0.2, 0.6>, 0.6, 1.5 } "
         "sphere { <0, 0, 0>, 0.7, 1 scale <2, 0.6, 1> rotate z*30 translate <0.3, 1.2, 0> } "
         "cylinder { <-0.4, -0.8, 0.3>, <0.5, 0.4, 0.3>, 0.35, -1 } }",
         g::blob_field(rods, 0.4), g::blob_bounds(rods)},
        {"TiltedEllipsoid", "quadric { <1, 2, 0.5>, <0.8, -0.6, 0.4>, <0.3, 0, -0.2>, -1 }",
         g::quadric_field({1, 2, 0.5}, {0.8, -0.6, 0.4}, {0.3, 0, -0.2}, -1),
         *g::quadric_bounds({1, 2, 0.5}, {0.8, -0.6, 0.4}, {0.3, 0, -0.2}, -1)},
        {"HyperboloidCutByABox",
         "intersection { quadric { <1, -1, 1>, <0, 0.5, 0>, <0, 0, 0>, -0.2 } " + pov_box(cut) + " }",
         g::quadric_field({1, -1, 1}, {0, 0.5, 0}, {0, 0, 0}, -0.2), cut},
        {"QuarticLumpyTorus", "intersection { poly { 4, <" + pov_list(torus) + "> } " + pov_box(torus_box) + " }",
         g::poly_field(4, torus), torus_box},
        {"CubicMonkeySaddle", "intersection { poly { 3, <" + pov_list(saddle) + "> } " + pov_box(cut) + " }",
         g::poly_field(3, saddle), cut},
        julia_case("JuliaQuaternionSqr",
                   "julia_fractal { <-0.083, 0, -0.83, -0.025> quaternion sqr max_iteration 8 precision 15 }",
                   quaternion),
        julia_case("JuliaHypercomplexCube",
                   "julia_fractal { <-0.4, 0.3, 0.2, 0.1> hypercomplex cube max_iteration 6 precision 200 }",
                   hypercomplex),
        julia_case("JuliaHypercomplexSqrSliced",
                   "julia_fractal { <-0.4, 0.3, 0.2, 0.1> hypercomplex sqr max_iteration 6 precision 200 "
                   "slice <1, 0.5, 0, 1>, 0.3 }",
                   sliced),
    };
    (void)big;
}

class IsoSilhouette : public testing::TestWithParam<SilhouetteCase> {};

TEST_P(IsoSilhouette, MatchesPovRay) {
    // A machine without POV-Ray skips the comparison, but CI fails, so that the check cannot drop
    // out there unnoticed.
    if (!zem_test::povray_available()) {
        if (zem_test::running_in_ci()) FAIL() << "povray is missing";
        GTEST_SKIP() << "povray is missing";
    }
    const SilhouetteCase& c = GetParam();
    // Ten times finer than the volume cases, to keep the mesher's own error small beside the
    // difference allowed between the pictures.
    const g::IsoMesh made = g::iso_surface(c.field, c.region, 1e-3 * diagonal(c.region));
    ASSERT_TRUE(made.error.empty()) << made.error;
    const Mesh& mesh = made.mesh;
    ASSERT_GT(mesh.triangle_count(), 0u);
    // Replaces the final brace, so that "quadric { ... -1 }" becomes "quadric { ... -1  pigment {
    // rgb 1 } }" and the pigment belongs to the whole object, even when that is an intersection.
    const std::string object = c.pov.substr(0, c.pov.size() - 1) + " pigment { rgb 1 } }\n";
    const zem_test::SilhouetteMatch match = zem_test::match_silhouette(zem_test::camera_around(mesh), mesh, object);
    ASSERT_TRUE(match.rendered) << match.errors;
    // With only a few pixels, the ragged edge would outweigh the shape and the ratio below would
    // say little.
    ASSERT_GT(match.ours, 1000u) << "the shape fills a fair part of the picture";
    EXPECT_GE(match.iou, 0.98) << "ours " << match.ours << " pixels, POV-Ray's " << match.theirs;
}

INSTANTIATE_TEST_SUITE_P(Iso, IsoSilhouette, testing::ValuesIn(silhouette_cases()),
                         [](const testing::TestParamInfo<SilhouetteCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Threads, and hostile fields -------------------------------------------

bool same_mesh(const Mesh& a, const Mesh& b) {
    // Exact equality, with no tolerance: the same vertices in another order, or a last bit that
    // differs, count as another mesh.
    return a.positions == b.positions && a.normals == b.normals && a.indices == b.indices && a.materials == b.materials;
}

TEST(IsoSurface, SameMeshOnAnyNumberOfThreads) {
    const std::vector<g::BlobComponent> blob{{{-0.5, 0, 0}, {-0.5, 0, 0}, 1, 1, {}},
                                             {{0.6, 0.2, 0}, {0.9, 1.2, 0.4}, 0.6, 1.2, {}}};
    const Box cut{{-1.2, -0.4, -1}, {1.3, 1.4, 0.2}};  // reaches walls
    // The blob stays within its own bounds, while the hyperboloid is cut by its box, so both the
    // surface and the walls are compared.
    for (const auto& [field, box] : {std::pair{g::blob_field(blob, 0.4), g::blob_bounds(blob)},
                                     std::pair{g::quadric_field({1, -1, 1}, {0, 0.5, 0}, {0, 0, 0}, -0.2), cut}}) {
        // The mesh from a single thread is the reference for the others.
        const g::IsoMesh one = g::iso_surface(field, box, 0.004 * diagonal(box), 1);
        ASSERT_GT(one.mesh.triangle_count(), 1000u);
        // Five does not divide work evenly as powers of two do, and sixteen may be more than the
        // machine has cores.
        for (const unsigned threads : {2u, 5u, 16u}) {
            const g::IsoMesh many = g::iso_surface(field, box, 0.004 * diagonal(box), threads);
            EXPECT_TRUE(same_mesh(one.mesh, many.mesh)) << threads << " threads";
        }
    }
}

// Hostile fields end in bounded time with a mesh that is closed, or none
// and a reason.
struct HostileCase {
    const char* name;
    // A function rather than a field, so that the costly ones are built only when their test runs,
    // and within its timing, not when the list of cases is made.
    std::function<g::IsoField()> field;
    Box region;
    double tolerance;
    // Whether triangles are expected. A case without them may end with an error or with an empty
    // mesh.
    bool makes_mesh;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::vector<HostileCase> hostile_cases() {
    const auto many_components = [](bool heaped) {
        return [heaped] {
            std::mt19937 random(7);
            std::uniform_real_distribution<double> place(-10, 10);
            std::vector<g::BlobComponent> components;
            for (int n = 0; n < 65535; ++n) {
                // Heaped puts the components at the origin, where they overlap and a point near it
                // is in reach of them all. Scattered ones reach at most 10 + 0.3 + 0.4 = 10.7 from
                // the centre along an axis, inside the region's 11.
                const Vec3 c = heaped ? Vec3{} : Vec3{place(random), place(random), place(random)};
                // Every third component is a short cylinder and every seventh has negative
                // strength; number 21, for one, is both.
                components.push_back({c, n % 3 == 0 ? c + Vec3{0.3, 0, 0} : c, 0.4, n % 7 == 0 ? -0.5 : 1, {}});
            }
            // The list of components ends with this call, so the field must not depend on it
            // afterwards.
            return g::blob_field(components, 0.5);
        };
    };
    // Order 35 is the highest POV-Ray takes, with 36 * 37 * 38 / 6 = 8436 terms to evaluate at
    // each point.
    const std::vector<double> order35(g::poly_term_count(35), 1e-3);
    return {
        {"ScatteredBlobOf65535Components", many_components(false), {{-11, -11, -11}, {11, 11, 11}}, 0.002, true},
        {"HeapedBlobOf65535Components", many_components(true), {{-1, -1, -1}, {1, 1, 1}}, 0.001, true},
        {"PolyOfOrder35", [=] { return g::poly_field(35, order35); }, {{-2, -2, -2}, {2, 2, 2}}, 0.001, true},
        {"NanCoefficients",
         [] {
             return g::quadric_field({nan, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
         },
         {{-1, -1, -1}, {1, 1, 1}},
         0.01,
         false},
        {"HugeCoefficients",
         [] {
             // Inside the box the other terms come to a few times 1e300 at most, far less than
             // 1e308. The field is therefore negative throughout, and the mesh expected is that of
             // the box itself.
             return g::quadric_field({1e300, 1e300, -1e300}, {1e300, 0, 0}, {0, 0, 0}, -1e308);
         },
         {{-1, -1, -1}, {1, 1, 1}},
         0.01,
         true},
        {"HugeRegion",
         [] {
             // The solid is only a unit sphere, but at the region's corners the square of 1e300 is
             // beyond the range of a double and becomes infinite.
             return g::quadric_field({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
         },
         {{-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300}},
         1e-7,
         false},
        {"NoiseEverywhere",
         [] {
             g::IsoField f;
             // The sign changes every π/10000, about 0.00031, along each axis, which is finer than
             // the tolerance of about 0.00035. The box has some 6400 such stripes each way, too
             // many to follow one by one.
             f.value = [](Vec3 p) { return std::sin(1e4 * p.x) * std::sin(1e4 * p.y) * std::sin(1e4 * p.z); };
             return f;
         },
         {{-1, -1, -1}, {1, 1, 1}},
         1e-4,
         true},
    };
}

class IsoHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(IsoHostile, EndsInBoundedTime) {
    const HostileCase& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    const g::IsoField field = c.field();
    const g::IsoMesh made = g::iso_surface(field, c.region, c.tolerance * diagonal(c.region));
    // Taken before the checks, so that the time covers building the field and meshing it, but not
    // is_closed.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
#ifdef ZEM_SANITIZED
    // Sanitizers slow the code down a great deal, so their builds get ten times as long.
    EXPECT_LT(seconds, 300);
#else
    EXPECT_LT(seconds, 30);
#endif
    if (!made.error.empty()) {
        // An error must come without triangles, so that a caller cannot take half a mesh for a
        // whole one.
        EXPECT_TRUE(made.mesh.indices.empty());
    } else if (!made.mesh.indices.empty()) {
        EXPECT_TRUE(g::is_closed(made.mesh));
        EXPECT_TRUE(all_unit(made.mesh.normals));
    }
    EXPECT_EQ(!made.mesh.indices.empty(), c.makes_mesh) << made.error;
    std::printf("%s: %zu triangles, cell %g%s, %.2f s%s%s\n", c.name, made.mesh.triangle_count(), made.cell,
                made.coarsened ? " (coarsened)" : "", seconds, made.error.empty() ? "" : ": ", made.error.c_str());
}

INSTANTIATE_TEST_SUITE_P(Iso, IsoHostile, testing::ValuesIn(hostile_cases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// An empty string means the poly is accepted. Order n has (n+1)(n+2)(n+3)/6 terms: 20 for order 3
// and 35 for order 4.
TEST(IsoFields, PolyOrdersAndCountsPovRayRefuses) {
    EXPECT_EQ(g::poly_refusal(4, 35), "");
    EXPECT_EQ(g::poly_refusal(35, g::poly_term_count(35)), "");
    EXPECT_EQ(g::poly_refusal(255, g::poly_term_count(255)), "order 255, where POV-Ray takes 2 to 35");
    // Four coefficients are the right number for order 1, so only the order is at fault. For order
    // 36 with none both are wrong, and the message names the order.
    EXPECT_EQ(g::poly_refusal(1, 4), "order 1, where POV-Ray takes 2 to 35");
    EXPECT_EQ(g::poly_refusal(36, 0), "order 36, where POV-Ray takes 2 to 35");
    EXPECT_EQ(g::poly_refusal(3, 19), "19 coefficients, where order 3 has 20");
}

// --- End to end --------------------------------------------------------------

// A scene of every kind made of a field through the binary: a blob, an
// ellipsoid, a hyperboloid clipped by a box, a quartic bounded by a box, a
// cylinder of a quadric cut by a box in an intersection, a paraboloid with
// no end, and a poly of an order POV-Ray refuses.
TEST(IsoSurface, SceneThroughTheBinaryPassesTheValidator) {
    const std::string torus = [] {
        std::string text;
        // Each number brings its own leading space, as the description breaks off right after the
        // word "double".
        for (const double c : poly_terms(4, lumpy_torus)) text += " " + zem_test::pov_number(c);
        return text;
    }();
    // The matrices move the objects apart by 3 along x or z; their last three numbers are the
    // translation. "Bowl" has neither a clip nor a bound, and "Wild" has order 36, to bring out
    // the two messages checked below.
    const std::string description = R"(
define BLOB 29  define QUADRIC 197  define POLY 188  define BOX 32
define INTERSECTION 123  define CLIPPED_BY 50  define BOUNDED_BY 31  define MATRIX 146
chunk FILESECTION { word 0x0100 chunk POVRAYSECTION { word 0x0100 string "iso" chunk OBJECTSECTION {
    chunk BLOB { string "Goo" double 0.5 word 0
        chunk BLOBCOMPONENT {
            chunk BLOBSPHERE { string "A" dvector -0.5 0 0 double 1 double 1 }
            chunk BLOBSPHERE { string "B" dvector 0.6 0.2 0 double 0.9 double 1 }
            chunk BLOBCYLINDER { string "C" dvector 0 -1 0 dvector 0 1 0.5 double 0.4 double 1.5 }
            chunk BLOBSPHERE { string "Dent" dvector 0.1 0.9 0.2 double 0.8 double -2 }
        } }
    chunk QUADRIC { string "Egg" dvector 1 2 0.5 dvector 0.8 -0.6 0.4 dvector 0.3 0 -0.2 double -1
        chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  3 0 0 } }
    chunk QUADRIC { string "Waist" dvector 1 -1 1 dvector 0 0 0 dvector 0 0 0 double -0.25
        chunk CLIPPED_BY { chunk BOX { string "Cut" dvector -1 -1 -1 dvector 1 1 1 } }
        chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  -3 0 0 } }
    chunk POLY { string "Ring" word 4 double)" +
                                    torus + R"(
        chunk BOUNDED_BY { chunk BOX { string "Near" dvector -1.6 -0.6 -1.6 dvector 1.6 0.6 1.6 } }
        chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 3 } }
    chunk INTERSECTION { string "Post"
        chunk GROUP {
            chunk QUADRIC { string "Rod" dvector 1 0 1 dvector 0 0 0 dvector 0 0 0 double -0.09 }
            chunk BOX { string "Length" dvector -1 -1 -1 dvector 1 2 1 }
        }
        chunk GROUPMOD { chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  0 0 -3 } } }
    chunk QUADRIC { string "Bowl" dvector 1 0 1 dvector 0 0 0 dvector 0 -1 0 double 0 }
    chunk POLY { string "Wild" word 36 double 1 }
} } }
)";
    zem_test::TempDir dir;
    dir.write("iso.zem", zem_test::zem_bytes(description));
    const zem_test::CliRun run = zem_test::run_zem_rd(dir, {"--target=gltf", "--no-log", "-o", "iso.glb", "iso.zem"});
    // The refused poly makes the scene less than the file: status 2.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("!! glTF: poly \"Wild\" has order 36, where POV-Ray takes 2 to 35: it is left out\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("glTF: quadric \"Bowl\" is infinite: it is written as its part inside a cube "),
              std::string::npos)
        << run.err;
    // The kinds in this scene must all have a mesher: the only object left out is the poly that
    // was refused by its order.
    EXPECT_EQ(run.err.find("left out, of kinds not made into meshes yet"), std::string::npos) << run.err;
    const std::string bytes = zem_test::read_file(dir.file("iso.glb"));
    const zem_test::Glb glb = zem_test::parse_glb(bytes);
    std::map<std::string, std::size_t> triangles;
    for (const nlohmann::json& node : glb.json["nodes"]) {
        // Nodes may also only group others or carry something else; those have no triangles to
        // count.
        if (!node.contains("mesh")) continue;
        std::size_t count = 0;
        // A mesh may be split into several primitives, so their index counts are added up, three
        // indices to a triangle.
        for (const nlohmann::json& primitive : glb.json["meshes"][node["mesh"].get<std::size_t>()]["primitives"])
            count += glb.json["accessors"][primitive["indices"].get<std::size_t>()]["count"].get<std::size_t>() / 3;
        triangles[node["name"].get<std::string>()] = count;
    }
    // Indexing the map gives 0 for a name that is missing, so an object that was lost fails here
    // with its name.
    for (const char* name : {"Goo", "Egg", "Waist", "Ring", "Post"}) EXPECT_GT(triangles[name], 100u) << name;
    EXPECT_GT(triangles["Bowl"], 0u);  // coarse, as far as the horizon
    // Uses count because indexing would add the name to the map.
    EXPECT_EQ(triangles.count("Wild"), 0u);
    // Comes after the checks of the messages and the triangles, so these still run where the
    // validator is not installed.
    if (!zem_test::validator_installed()) {
        if (zem_test::running_in_ci()) FAIL() << "the glTF validator is missing; tools/setup installs it";
        GTEST_SKIP() << "the glTF validator is missing";
    }
    const std::vector<nlohmann::json> reports = zem_test::validate(dir, {"iso.glb"});
    // Stops the test here if there is no report, since the lines below read the first one.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["numErrors"], 0) << reports[0].dump(1);
    EXPECT_EQ(reports[0]["numWarnings"], 0) << reports[0].dump(1);
}

}  // namespace
