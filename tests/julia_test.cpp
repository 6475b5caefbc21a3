// The julia fractal's field (geometry/julia.h) against POV-Ray's pictures
// of the same fractals, and its bounds on hostile values.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/julia.h"
#include "support/cli.h"
#include "support/raster.h"

namespace {

namespace g = zem::geometry;
using g::JuliaAlgebra;
using g::JuliaFunction;
using g::JuliaParameters;
using g::Vec3;

// The function's word in POV-Ray's scene language, spelled here and not
// through the program's tables.
std::string pov_function(const JuliaParameters& p) {
    static const char* const words[] = {"sqr",  "cube",  "exp",  "ln",    "sin",  "asin",  "cos", "acos", "tan",
                                        "atan", "sinh",  "asinh", "cosh", "acosh", "tanh", "atanh", "pwr", "reciprocal"};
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
    const double direction_length =
        0.5 * camera.right_up_ratio / std::tan(camera.angle * std::numbers::pi / 360);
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
    } functions[] = {{"HypercomplexExp", F::exp},     {"HypercomplexLn", F::ln},       {"HypercomplexSin", F::sin},
                     {"HypercomplexAsin", F::asin},   {"HypercomplexCos", F::cos},     {"HypercomplexAcos", F::acos},
                     {"HypercomplexTan", F::tan},     {"HypercomplexAtan", F::atan},   {"HypercomplexSinh", F::sinh},
                     {"HypercomplexAsinh", F::asinh}, {"HypercomplexCosh", F::cosh},   {"HypercomplexAcosh", F::acosh},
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

}  // namespace
