// The julia fractal (geometry/julia.h) against POV-Ray 3.7: its inside
// test against POV-Ray's `inside` point by point, its silhouettes against
// POV-Ray's pictures, what POV-Ray refuses; the field near the surface, on
// hostile values, and the parameters as read from a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "emit/scene_tree.h"
#include "geometry/julia.h"
#include "meshing/julia_parameters.h"
#include "model/read_scene.h"
#include "support/cli.h"
#include "support/raster.h"
#include "support/run.h"
#include "support/zem_text.h"

namespace {

namespace g = zem::geometry;
using g::JuliaAlgebra;
using g::JuliaFunction;
using g::JuliaParameters;
using g::Vec3;

// The function's word in POV-Ray's scene language, spelled here and not
// through the program's tables.
std::string pov_function(const JuliaParameters& p) {
    static const char* const words[] = {"sqr",  "cube",  "exp",  "ln",    "sin",  "asin",
                                        "cos",  "acos",  "tan",  "atan",  "sinh", "asinh",
                                        "cosh", "acosh", "tanh", "atanh", "pwr",  "reciprocal"};
    const std::string word = words[static_cast<int>(p.function)];
    if (p.function != JuliaFunction::pwr) return word;
    return word + "(" + zem_test::pov_number(p.exponent[0]) + ", " + zem_test::pov_number(p.exponent[1]) + ")";
}

std::string pov_four(const double (&v)[4]) {
    return "<" + zem_test::pov_number(v[0]) + ", " + zem_test::pov_number(v[1]) + ", " + zem_test::pov_number(v[2]) +
           ", " + zem_test::pov_number(v[3]) + ">";
}

std::string pov_julia(const JuliaParameters& p) {
    return "julia_fractal { " + pov_four(p.c) + " " +
           (p.algebra == JuliaAlgebra::quaternion ? "quaternion " : "hypercomplex ") + pov_function(p) +
           " max_iteration " + std::to_string(p.max_iteration) + " precision " + zem_test::pov_number(p.precision) +
           " slice " + pov_four(p.slice_normal) + ", " + zem_test::pov_number(p.slice_distance) +
           " pigment { rgb 1 } }\n";
}

// The radius about the origin of what lies inside, to within a cell of a
// grid over the bounding cube.
double extent_of(const g::Julia& julia) {
    const int cells = 48;
    const double r = julia.radius, cell = 2 * r / cells;
    double extent = 0;
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            for (int k = 0; k <= cells; ++k) {
                const Vec3 p{-r + i * cell, -r + j * cell, -r + k * cell};
                if (g::julia_inside(julia, p)) extent = std::max(extent, g::length(p));
            }
    return std::min(extent + cell, r);
}

// A view of a sphere about the origin from in front, above and to the left.
zem_test::Camera camera_on(double radius) {
    zem_test::Camera camera;
    camera.angle = 45;
    camera.look_at = {0, 0, 0};
    camera.location = g::normalized(Vec3{-0.45, 0.8, -1}) * (1.1 * radius / std::sin(22.5 * std::numbers::pi / 180));
    return camera;
}

// The silhouette of the set, found by marching each pixel's ray through
// the bounding sphere: a pixel is lit where the ray passes from outside the
// set to inside or back. The march steps by half the field's value, at
// least `least_step` and at most `most_step`.
zem_test::Mask cast(const g::Julia& julia, const zem_test::Camera& camera, int width, int height) {
    zem_test::Mask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
    const Vec3 direction = g::normalized(camera.look_at - camera.location);
    const Vec3 right = g::normalized(g::cross(camera.sky, direction));
    const Vec3 up = g::cross(direction, right);
    const double direction_length = 0.5 * camera.right_up_ratio / std::tan(camera.angle * std::numbers::pi / 360);
    const double r = julia.radius;
    const double least_step = r * 2e-4, most_step = r * 0.01;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = (x + 0.5) / width - 0.5, b = 0.5 - (y + 0.5) / height;
            const Vec3 d = g::normalized(direction * direction_length + right * (a * camera.right_up_ratio) + up * b);
            // The ray's span within the sphere.
            const Vec3 o = camera.location;
            const double half_b = g::dot(o, d), c = g::dot(o, o) - r * r;
            const double disc = half_b * half_b - c;
            if (disc <= 0) continue;
            double t = -half_b - std::sqrt(disc);
            const double end = -half_b + std::sqrt(disc);
            t = std::max(t, 0.0);
            const bool first = g::julia_inside(julia, o + d * t);
            while (t < end) {
                const double step =
                    std::clamp(std::fabs(g::julia_field(julia, o + d * t)) * 0.5, least_step, most_step);
                t = std::min(t + step, end);
                if (g::julia_inside(julia, o + d * t) != first) {
                    mask.bits[static_cast<std::size_t>(y) * width + x] = 1;
                    break;
                }
            }
        }
    }
    return mask;
}

struct JuliaCase {
    const char* name;
    JuliaParameters parameters;
};

void PrintTo(const JuliaCase& c, std::ostream* out) { *out << c.name; }

JuliaParameters julia_of(std::initializer_list<double> c, JuliaAlgebra algebra, JuliaFunction function, int iterations,
                         double precision = 20) {
    JuliaParameters p;
    std::copy(c.begin(), c.end(), p.c);
    p.algebra = algebra;
    p.function = function;
    p.max_iteration = iterations;
    p.precision = precision;
    return p;
}

JuliaParameters sliced(JuliaParameters p, std::initializer_list<double> normal, double distance) {
    std::copy(normal.begin(), normal.end(), p.slice_normal);
    p.slice_distance = distance;
    return p;
}

JuliaParameters with_exponent(JuliaParameters p, double re, double im) {
    p.exponent[0] = re;
    p.exponent[1] = im;
    return p;
}

constexpr auto Q = JuliaAlgebra::quaternion;
constexpr auto H = JuliaAlgebra::hypercomplex;
using F = JuliaFunction;

bool povray_ready() {
    if (zem_test::povray_available()) return true;
    if (zem_test::running_in_ci()) ADD_FAILURE() << "povray is missing";
    return false;
}

// --- Silhouettes against POV-Ray's pictures ------------------------------

// The fractals POV-Ray 3.7 draws as fractals: both quaternion functions
// and the hypercomplex square (and the cube, which it draws as the
// square), on the default slice and on others. (The hypercomplex
// reciprocal's set reaches its bounding sphere, where POV-Ray's march
// starts inside it and draws specks that differ from run to run of its
// own; its points are compared below.)
std::vector<JuliaCase> silhouette_cases() {
    return {
        {"QuaternionSqr", julia_of({-0.083, 0, -0.83, -0.025}, Q, F::sqr, 8, 15)},
        {"QuaternionSqrSlice", sliced(julia_of({-0.083, 0, -0.83, -0.025}, Q, F::sqr, 8, 15), {0.3, 0, 0.2, 2}, 0.4)},
        {"QuaternionSqrManyIterations", julia_of({-0.2, 0.6, 0.2, 0}, Q, F::sqr, 30, 40)},
        {"QuaternionCube", julia_of({-0.4, 0.3, 0.2, 0.1}, Q, F::cube, 6)},
        {"QuaternionCubeSlice", sliced(julia_of({-0.4, 0.3, 0.2, 0.1}, Q, F::cube, 6), {0, -1, 0.5, 1}, -0.2)},
        {"HypercomplexSqr", julia_of({-0.5, 0.4, 0.3, 0.1}, H, F::sqr, 8, 200)},
        {"HypercomplexSqrSlice", sliced(julia_of({-0.5, 0.4, 0.3, 0.1}, H, F::sqr, 8, 200), {1, 0.5, 0, 1}, 0.3)},
        {"HypercomplexCube", julia_of({-0.4, 0.3, 0.2, 0.1}, H, F::cube, 6, 200)},
    };
}

class JuliaSilhouette : public testing::TestWithParam<JuliaCase> {};

TEST_P(JuliaSilhouette, MatchesPovRay) {
    if (!povray_ready()) GTEST_SKIP() << "povray is missing";
    const JuliaParameters& p = GetParam().parameters;
    const g::JuliaSetup setup = g::prepare_julia(p);
    ASSERT_EQ(setup.status, g::JuliaStatus::drawn);
    const zem_test::Camera camera = camera_on(extent_of(setup.julia));
    const int width = 200, height = 150;
    std::string errors;
    const auto rendered = zem_test::render_povray_mask(camera.pov_text() + "background { rgb 0 }\n" + pov_julia(p),
                                                       width, height, &errors);
    ASSERT_TRUE(rendered) << errors;
    const zem_test::Mask ours = cast(setup.julia, camera, width, height);
    EXPECT_GT(rendered->count(), 1000u) << "the fractal fills a fair part of the picture";
    EXPECT_GE(zem_test::intersection_over_union(ours, *rendered), 0.98)
        << "ours " << ours.count() << " pixels, POV-Ray's " << rendered->count();
}

INSTANTIATE_TEST_SUITE_P(Julia, JuliaSilhouette, testing::ValuesIn(silhouette_cases()),
                         [](const testing::TestParamInfo<JuliaCase>& info) { return std::string(info.param.name); });

// --- Points against POV-Ray's own inside test ----------------------------

// Points spread through the cube [-size, size]³ by a fixed sequence.
std::vector<Vec3> spread_points(std::size_t count, double size, std::uint32_t seed) {
    std::vector<Vec3> points;
    std::uint64_t state = seed;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const double x = next(), y = next(), z = next();
        points.push_back(Vec3{x, y, z} * size);
    }
    return points;
}

// What POV-Ray's `inside` says of each point, through a scene that writes
// one digit a point; nothing when POV-Ray fails.
std::optional<std::string> povray_inside(const JuliaParameters& p, const std::vector<Vec3>& points,
                                         std::string* errors) {
    std::string object = pov_julia(p);
    object = object.substr(0, object.rfind(" pigment")) + " }";
    std::string scene = "#declare J = " + object + "\n#declare P = array[" + std::to_string(points.size()) + "] {\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3& v = points[i];
        scene += (i == 0 ? "<" : ",<") + zem_test::pov_number(v.x) + "," + zem_test::pov_number(v.y) + "," +
                 zem_test::pov_number(v.z) + ">\n";
    }
    scene += "}\n#fopen F \"inside.txt\" write\n#for (I, 0, " + std::to_string(points.size() - 1) +
             ")\n#write (F, inside(J, P[I]))\n#end\n#fclose F\n";
    const zem_test::TempDir dir;
    dir.write("scene.pov", std::vector<std::uint8_t>(scene.begin(), scene.end()));
    const zem_test::CliRun run = zem_test::run_in(dir, "povray +Iscene.pov -D +W1 +H1 -GA");
    if (errors != nullptr) *errors = run.err;
    if (run.status != 0) return std::nullopt;
    std::ifstream in(dir.file("inside.txt"));
    std::string digits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return digits;
}

std::vector<JuliaCase> point_cases() {
    std::vector<JuliaCase> cases = {
        {"QuaternionSqr", julia_of({-0.083, 0, -0.83, -0.025}, Q, F::sqr, 8)},
        {"QuaternionSqrSlice", sliced(julia_of({-0.4, 0.3, 0.2, 0.1}, Q, F::sqr, 6), {0.3, 0, 0.2, 2}, 0.4)},
        {"QuaternionCube", julia_of({-0.4, 0.3, 0.2, 0.1}, Q, F::cube, 6)},
        {"QuaternionLargeC", julia_of({1.5, -0.5, 0.2, 0}, Q, F::sqr, 5)},
        {"HypercomplexSqr", julia_of({-0.5, 0.3, 0.2, 0.1}, H, F::sqr, 6)},
        {"HypercomplexSqrSlice", sliced(julia_of({-0.5, 0.4, 0.3, 0.1}, H, F::sqr, 8, 200), {1, 0.5, 0, 1}, 0.3)},
        {"HypercomplexCubeAsSqr", julia_of({-0.4, 0.3, 0.2, 0.1}, H, F::cube, 6)},
        {"HypercomplexReciprocal", sliced(julia_of({-0.4, 0.3, 0.2, 0.1}, H, F::reciprocal, 6), {0.3, 0, 0.2, 2}, 0.4)},
        {"HypercomplexPwr", with_exponent(julia_of({-0.5, 0.3, 0.2, 0.1}, H, F::pwr, 6), 2.5, 0.2)},
    };
    // Every other hypercomplex function, on a parameter that leaves both
    // points inside and points outside.
    const struct {
        const char* name;
        F function;
    } functions[] = {{"HypercomplexExp", F::exp},     {"HypercomplexLn", F::ln},      {"HypercomplexSin", F::sin},
                     {"HypercomplexAsin", F::asin},   {"HypercomplexCos", F::cos},    {"HypercomplexAcos", F::acos},
                     {"HypercomplexTan", F::tan},     {"HypercomplexAtan", F::atan},  {"HypercomplexSinh", F::sinh},
                     {"HypercomplexAsinh", F::asinh}, {"HypercomplexCosh", F::cosh},  {"HypercomplexAcosh", F::acosh},
                     {"HypercomplexTanh", F::tanh},   {"HypercomplexAtanh", F::atanh}};
    for (const auto& f : functions) cases.push_back({f.name, julia_of({-0.5, 0.3, 0.2, 0.1}, H, f.function, 4)});
    return cases;
}

class JuliaPoints : public testing::TestWithParam<JuliaCase> {};

// Our inside test agrees with POV-Ray's at points spread through the
// bounding cube. POV-Ray iterates the hypercomplex functions other than
// sqr, cube and reciprocal from (x, y, y, 0) whatever z and the slice: for
// them the point (x, y, z) is compared with ours at (x, y, y) on the
// default slice, which stands for the same 4-D number.
TEST_P(JuliaPoints, AgreeWithPovRaysInside) {
    if (!povray_ready()) GTEST_SKIP() << "povray is missing";
    const JuliaParameters& p = GetParam().parameters;
    const g::JuliaSetup setup = g::prepare_julia(p);
    const bool as_prism = setup.status == g::JuliaStatus::not_as_fractal;
    ASSERT_TRUE(setup.status == g::JuliaStatus::drawn || as_prism) << g::julia_status_text(setup.status);
    JuliaParameters unsliced = p;
    std::copy_n(JuliaParameters{}.slice_normal, 4, unsliced.slice_normal);
    unsliced.slice_distance = 0;
    const g::Julia ours = as_prism ? g::prepare_julia(unsliced).julia : setup.julia;
    const std::vector<Vec3> points = spread_points(3000, extent_of(ours), 7);
    std::string errors;
    const auto theirs = povray_inside(p, points, &errors);
    ASSERT_TRUE(theirs) << errors;
    ASSERT_EQ(theirs->size(), points.size());
    std::size_t inside = 0, differ = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 v = as_prism ? Vec3{points[i].x, points[i].y, points[i].y} : points[i];
        const bool ours_inside = g::julia_inside(ours, v);
        inside += ours_inside;
        differ += ours_inside != ((*theirs)[i] == '1');
    }
    EXPECT_GT(inside, 10u) << "some points lie inside";
    EXPECT_LT(inside, points.size() - 10) << "some points lie outside";
    EXPECT_EQ(differ, 0u) << "of " << points.size() << " points, " << inside << " inside";
}

INSTANTIATE_TEST_SUITE_P(Julia, JuliaPoints, testing::ValuesIn(point_cases()),
                         [](const testing::TestParamInfo<JuliaCase>& info) { return std::string(info.param.name); });

// --- What POV-Ray refuses or leaves empty -------------------------------

struct StatusCase {
    const char* name;
    JuliaParameters parameters;
    g::JuliaStatus status;
    bool seen = true;  // whether POV-Ray's picture shows something, when drawn
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

JuliaParameters with_iterations(JuliaParameters p, int iterations) {
    p.max_iteration = iterations;
    return p;
}

std::vector<StatusCase> status_cases() {
    const JuliaParameters q = julia_of({-0.083, 0, -0.83, -0.025}, Q, F::sqr, 8);
    const JuliaParameters h = julia_of({-0.5, 0.3, 0.2, 0.1}, H, F::sqr, 8);
    std::vector<StatusCase> cases = {
        {"QuaternionSqr", q, g::JuliaStatus::drawn},
        {"HypercomplexReciprocal", julia_of({-0.5, 0.3, 0.2, 0.1}, H, F::reciprocal, 8), g::JuliaStatus::drawn},
        {"ZeroSlice", sliced(q, {0, 0, 0, 0}, 0), g::JuliaStatus::zero_slice},
        {"AlmostZeroSlice", sliced(q, {1e-6, 0, 0, 1e-6}, 0), g::JuliaStatus::zero_slice},
        {"SmallSlice", sliced(q, {0, 0, 0, 1e-5}, 0), g::JuliaStatus::drawn},
        {"SliceWithoutT", sliced(q, {1, 0, 0, 0}, 0), g::JuliaStatus::slice_without_t},
        {"SliceAlmostWithoutT", sliced(q, {1, 0, 0, 5e-11}, 0), g::JuliaStatus::slice_without_t},
        // The bound on t is on the normal as written: this one passes, and
        // its slice, nearly w = -1e11 x, leaves nothing to see.
        {"SliceOfSmallT", sliced(q, {100, 0, 0, 1e-9}, 0), g::JuliaStatus::drawn, false},
        {"QuaternionOneIteration", with_iterations(q, 1), g::JuliaStatus::empty},
        {"QuaternionNoIteration", with_iterations(q, 0), g::JuliaStatus::empty},
        {"HypercomplexNegativeIterations", with_iterations(h, -2), g::JuliaStatus::drawn},
    };
    const struct {
        const char* name;
        F function;
    } refused[] = {{"QuaternionExp", F::exp}, {"QuaternionLn", F::ln},       {"QuaternionSin", F::sin},
                   {"QuaternionPwr", F::pwr}, {"QuaternionAtanh", F::atanh}, {"QuaternionReciprocal", F::reciprocal}};
    for (const auto& r : refused) {
        JuliaParameters p = q;
        p.function = r.function;
        cases.push_back({r.name, p, g::JuliaStatus::not_in_algebra});
    }
    return cases;
}

class JuliaStatusTest : public testing::TestWithParam<StatusCase> {};

// What prepare_julia says of the parameters is what POV-Ray does with them:
// it refuses to parse them, draws nothing, or draws a picture.
TEST_P(JuliaStatusTest, IsWhatPovRayDoes) {
    const StatusCase& c = GetParam();
    const g::JuliaSetup setup = g::prepare_julia(c.parameters);
    EXPECT_EQ(setup.status, c.status) << g::julia_status_text(setup.status);
    EXPECT_EQ(g::julia_status_text(setup.status).empty(), c.status == g::JuliaStatus::drawn);
    if (!povray_ready()) GTEST_SKIP() << "povray is missing";
    zem_test::Camera camera = camera_on(2);
    std::string errors;
    const auto rendered = zem_test::render_povray_mask(
        camera.pov_text() + "background { rgb 0 }\n" + pov_julia(c.parameters), 80, 60, &errors);
    switch (c.status) {
    case g::JuliaStatus::drawn:
        ASSERT_TRUE(rendered) << errors;
        if (c.seen) {
            EXPECT_GT(rendered->count(), 50u);
        }
        break;
    case g::JuliaStatus::empty:
        ASSERT_TRUE(rendered) << errors;
        EXPECT_EQ(rendered->count(), 0u);
        break;
    default: EXPECT_FALSE(rendered) << "POV-Ray drew it"; break;
    }
}

INSTANTIATE_TEST_SUITE_P(Julia, JuliaStatusTest, testing::ValuesIn(status_cases()),
                         [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(JuliaStatus, EveryHypercomplexFunctionButSqrCubeAndReciprocalIsNotAsFractal) {
    for (int f = 0; f <= static_cast<int>(F::reciprocal); ++f) {
        const auto function = static_cast<F>(f);
        const g::JuliaSetup setup = g::prepare_julia(julia_of({-0.5, 0.3, 0.2, 0.1}, H, function, 8));
        const bool drawn = function == F::sqr || function == F::cube || function == F::reciprocal;
        EXPECT_EQ(setup.status, drawn ? g::JuliaStatus::drawn : g::JuliaStatus::not_as_fractal) << f;
    }
}

// --- The field ------------------------------------------------------------

// Its sign is the inside test's, at points spread through the bounding
// cube of every case.
TEST(JuliaField, SignIsTheInsideTest) {
    for (const JuliaCase& c : point_cases()) {
        SCOPED_TRACE(c.name);
        const g::Julia julia = g::prepare_julia(c.parameters).julia;
        std::size_t wrong = 0, inside = 0;
        for (const Vec3& p : spread_points(4000, extent_of(julia), 11)) {
            const double field = g::julia_field(julia, p);
            const bool in = g::julia_inside(julia, p);
            inside += in;
            wrong += !(in ? field < 0 : field > 0);
        }
        EXPECT_EQ(wrong, 0u) << inside << " points inside";
    }
}

// Near the surface the field is the distance to it to first order: where
// the set is a ball (c = 0: the unit ball for quaternions), exactly.
TEST(JuliaField, IsTheDistanceToTheUnitBallForCZero) {
    const g::Julia julia = g::prepare_julia(julia_of({0, 0, 0, 0}, Q, F::sqr, 12)).julia;
    for (const Vec3& p : spread_points(2000, 1.3, 3)) {
        const double distance = g::length(p) - julia.radius;
        if (std::fabs(distance) > 0.1) continue;
        EXPECT_NEAR(g::julia_field(julia, p), distance, 0.1 * std::fabs(distance) + 1e-12) << p.x << " " << p.y;
    }
}

// On a fractal surface: at points near it, the field is within a factor of
// the distance to the set's other side, found by bisection on the inside
// test along many directions, for most points.
TEST(JuliaField, NearTheSurfaceItIsAboutTheDistance) {
    const JuliaCase cases[] = {
        {"QuaternionSqr", julia_of({-0.083, 0, -0.83, -0.025}, Q, F::sqr, 8)},
        {"QuaternionCube", julia_of({-0.4, 0.3, 0.2, 0.1}, Q, F::cube, 6)},
        {"HypercomplexSqr", julia_of({-0.5, 0.4, 0.3, 0.1}, H, F::sqr, 8)},
    };
    const std::vector<Vec3> directions = [] {
        std::vector<Vec3> unit;
        for (const Vec3& d : spread_points(600, 1, 17))
            if (g::length(d) > 0.1) unit.push_back(g::normalized(d));
        return unit;
    }();
    for (const JuliaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const g::Julia julia = g::prepare_julia(c.parameters).julia;
        const double size = extent_of(julia);
        std::vector<double> ratios;
        for (const Vec3& p : spread_points(20000, size, 5)) {
            const double f = g::julia_field(julia, p);
            if (std::fabs(f) > 0.01 * size || ratios.size() == 200) continue;
            const bool in = g::julia_inside(julia, p);
            double nearest = 0.05 * size;
            for (const Vec3& d : directions) {
                if (g::julia_inside(julia, p + d * nearest) == in) continue;
                double lo = 0, hi = nearest;
                for (int k = 0; k < 30; ++k) {
                    const double mid = (lo + hi) / 2;
                    (g::julia_inside(julia, p + d * mid) == in ? lo : hi) = mid;
                }
                nearest = hi;
            }
            if (nearest < 0.05 * size) ratios.push_back(std::fabs(f) / nearest);
        }
        ASSERT_GT(ratios.size(), 100u);
        const auto within = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r >= 0.2 && r <= 2; });
        EXPECT_GE(static_cast<double>(within) / ratios.size(), 0.9) << within << " of " << ratios.size();
    }
}

// What a marching mesher makes of it: along an edge of a grid cell (1/64
// of the set's size) whose ends the field puts on two sides, the zero of
// the line through the field's values at the ends lies near the surface's
// crossing of the edge, found by bisection on the inside test.
TEST(JuliaField, LinearZerosOfCellEdgesLieNearTheSurface) {
    const JuliaCase cases[] = {
        {"QuaternionSqr", julia_of({-0.083, 0, -0.83, -0.025}, Q, F::sqr, 8)},
        {"QuaternionCubeSlice", sliced(julia_of({-0.4, 0.3, 0.2, 0.1}, Q, F::cube, 6), {0, -1, 0.5, 1}, -0.2)},
        {"HypercomplexSqr", julia_of({-0.5, 0.4, 0.3, 0.1}, H, F::sqr, 8)},
    };
    for (const JuliaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const g::Julia julia = g::prepare_julia(c.parameters).julia;
        const double size = extent_of(julia), edge = 2 * size / 64;
        std::vector<double> errors;
        const std::vector<Vec3> starts = spread_points(40000, size, 23);
        const std::vector<Vec3> ways = spread_points(40000, 1, 29);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const Vec3 a = starts[i], b = a + g::normalized(ways[i]) * edge;
            const double fa = g::julia_field(julia, a), fb = g::julia_field(julia, b);
            if ((fa < 0) == (fb < 0)) continue;
            const double linear = fa / (fa - fb);
            // One crossing only: the inside test changes once along the edge.
            int changes = 0;
            for (int k = 1; k <= 32; ++k)
                changes += g::julia_inside(julia, a + (b - a) * (k / 32.0)) !=
                           g::julia_inside(julia, a + (b - a) * ((k - 1) / 32.0));
            if (changes != 1) continue;
            double lo = 0, hi = 1;
            for (int k = 0; k < 40; ++k) {
                const double mid = (lo + hi) / 2;
                (g::julia_inside(julia, a + (b - a) * mid) == (fa < 0) ? lo : hi) = mid;
            }
            errors.push_back(std::fabs(linear - lo));
        }
        ASSERT_GT(errors.size(), 100u);
        std::sort(errors.begin(), errors.end());
        const std::size_t n = errors.size();
        // Half the edge would be the midpoint's error at worst, a quarter on
        // average.
        EXPECT_LE(errors[n / 2], 0.1) << "the median, of the edge";
        EXPECT_LE(errors[9 * n / 10], 0.25) << "nine tenths, of the edge";
    }
}

// --- Hostile values ----------------------------------------------------------

TEST(JuliaHostile, ValuesThatAreNotFiniteAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    JuliaParameters p = julia_of({nan, 0, 0, 0}, Q, F::sqr, 8);
    EXPECT_EQ(g::prepare_julia(p).status, g::JuliaStatus::not_finite);
    p = with_exponent(julia_of({0, 0, 0, 0}, H, F::pwr, 8), inf, 0);
    EXPECT_EQ(g::prepare_julia(p).status, g::JuliaStatus::not_finite);
    p = sliced(julia_of({0, 0, 0, 0}, Q, F::sqr, 8), {0, 0, 0, 1}, nan);
    EXPECT_EQ(g::prepare_julia(p).status, g::JuliaStatus::not_finite);
    p = sliced(julia_of({0, 0, 0, 0}, Q, F::sqr, 8), {0, inf, 0, 1}, 0);
    EXPECT_EQ(g::prepare_julia(p).status, g::JuliaStatus::not_finite);
    p = julia_of({0, 0, 0, 0}, Q, F::sqr, 8, nan);
    EXPECT_EQ(g::prepare_julia(p).status, g::JuliaStatus::not_finite);
}

// Huge values give a prepared fractal whose field is a number everywhere,
// also at points far away and not finite.
TEST(JuliaHostile, HugeValuesGiveNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<JuliaParameters> hostile = {
        julia_of({1e300, -1e300, 1e300, 1e300}, Q, F::cube, 8),
        sliced(julia_of({0.1, 0, 0, 0}, Q, F::sqr, 8), {1e300, 1e300, 0, 1e300}, 1e300),
        sliced(julia_of({0.1, 0, 0, 0}, H, F::sqr, 8), {1, 0, 0, 1e-10}, 1e290),
        with_exponent(julia_of({0.3, 0, 0, 0}, H, F::pwr, 8), 1e300, -1e300),
    };
    for (int f = 0; f <= static_cast<int>(F::reciprocal); ++f)
        hostile.push_back(julia_of({1e200, -3, 0, 1e-300}, H, static_cast<F>(f), 65535));
    for (const JuliaParameters& p : hostile) {
        const g::JuliaSetup setup = g::prepare_julia(p);
        ASSERT_TRUE(setup.status == g::JuliaStatus::drawn || setup.status == g::JuliaStatus::not_as_fractal);
        std::vector<Vec3> points = spread_points(300, 4, 9);
        points.insert(points.end(), {{1e300, -1e300, 1e300}, {nan, 0, 0}, {0, 0, 0}, {1e-300, 0, 0}});
        for (const Vec3& v : points) {
            const double field = g::julia_field(setup.julia, v);
            EXPECT_FALSE(std::isnan(field))
                << static_cast<int>(p.function) << " at " << v.x << " " << v.y << " " << v.z;
            EXPECT_EQ(field < 0, g::julia_inside(setup.julia, v));
        }
    }
}

// max_iteration is clamped, so an evaluation takes a bounded time however
// many iterations the file asks for: at the origin of c = 0 every step is
// taken.
TEST(JuliaHostile, IterationsAreCapped) {
    JuliaParameters p = julia_of({0, 0, 0, 0}, Q, F::cube, 65535);
    const g::Julia julia = g::prepare_julia(p).julia;
    EXPECT_EQ(julia.iterations, g::julia_iteration_cap);
    EXPECT_TRUE(g::julia_inside(julia, {0.1, 0.2, 0.3}));
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (int i = 0; i < 2000; ++i) sum += g::julia_field(julia, {0.001 * (i % 10), 0.2, 0.3});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(sum, 0);
    EXPECT_LT(seconds, 10.0) << "2000 evaluations of " << g::julia_iteration_cap << " steps";
}

// --- From the file to geometry's parameters ---------------------------------

TEST(JuliaParameters, ReadFromTheFile) {
    constexpr std::string_view kinds = "define JULIA_FRACTAL 129\n";
    const auto model_of = [&](const std::string& julia) {
        zem::TranslationSettings settings;
        settings.target = zem::SceneTarget::pov37;
        settings.trace = false;
        const auto bytes = zem_test::zem_bytes(R"(
            chunk FILESECTION { word 0x0100
                chunk POVRAYSECTION { word 0x0200 string "scene"
                    chunk MATERIALSECTION { }
                    chunk OBJECTSECTION { )" + std::string(kinds) +
                                               julia + R"( } } })");
        const zem::TranslationResult result = zem::translate_bytes(bytes, settings);
        return zem::model::read_scene(zem::SceneTree(result.scene_tree));
    };
    const auto scene = model_of(
        "chunk JULIA_FRACTAL { string \"J\" double -0.5 0.3 0.2 0.1 word 1 word 14 double 2.5 -0.25 word 12 "
        "double 15 double 0.3 0 0.2 2 double 0.4 }");
    ASSERT_EQ(scene.objects.size(), 1u);
    const auto* julia = std::get_if<zem::model::JuliaFractal>(&scene.objects[0].shape);
    ASSERT_NE(julia, nullptr);
    const auto p = zem::meshing::julia_parameters(*julia);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->algebra, H);
    EXPECT_EQ(p->function, F::pwr);
    EXPECT_EQ(p->exponent[0], 2.5);
    EXPECT_EQ(p->exponent[1], -0.25);
    EXPECT_EQ(p->c[0], -0.5);
    EXPECT_EQ(p->c[3], 0.1);
    EXPECT_EQ(p->max_iteration, 12);
    EXPECT_EQ(p->precision, 15);
    EXPECT_EQ(p->slice_normal[0], 0.3);
    EXPECT_EQ(p->slice_normal[3], 2);
    EXPECT_EQ(p->slice_distance, 0.4);

    // Each function's word of the file, and the algebra's; words of neither
    // give no parameters.
    const struct {
        int algebra, function;
        std::optional<F> expected;
    } words[] = {{0, 15, F::sqr},        {0, 16, F::cube},      {1, 0, F::exp},
                 {1, 1, F::ln},          {1, 8, F::sinh},       {1, 13, F::atanh},
                 {1, 17, F::reciprocal}, {2, 15, std::nullopt}, {0, 18, std::nullopt}};
    for (const auto& w : words) {
        SCOPED_TRACE(std::to_string(w.algebra) + " " + std::to_string(w.function));
        const auto read =
            model_of("chunk JULIA_FRACTAL { string \"J\" double 0 0 0 0 word " + std::to_string(w.algebra) + " word " +
                     std::to_string(w.function) + " word 8 double 20 double 0 0 0 1 double 0 }");
        ASSERT_EQ(read.objects.size(), 1u);
        const auto q = zem::meshing::julia_parameters(std::get<zem::model::JuliaFractal>(read.objects[0].shape));
        ASSERT_EQ(q.has_value(), w.expected.has_value());
        if (q) {
            EXPECT_EQ(q->function, *w.expected);
            EXPECT_EQ(q->algebra, w.algebra == 0 ? Q : H);
        }
    }
}

}  // namespace
