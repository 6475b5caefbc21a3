// Micro-benchmarks of the mesh booleans (geometry/csg): booleans per second
// of two geodesic spheres at a few sizes, with each kernel, on one thread
// and on several at once; and a seeded sweep of near-degenerate folds that
// counts, for each kernel, the results that fail or come out not closed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "geometry/csg.h"
#include "geometry/mesh.h"

namespace {

namespace geo = zem::geometry;
using geo::Kernel;
using geo::Mesh;
using geo::Solid;
using geo::Vec3;

// A geodesic sphere: each face of an icosahedron cut into n^2 triangles,
// 20 n^2 in all, its points on the sphere. A point shared by faces is
// computed once, from its weights on the icosahedron's corners.
Mesh geodesic_sphere(Vec3 center, double radius, int n, std::uint32_t material) {
    const double t = (1 + std::sqrt(5.0)) / 2;
    const Vec3 corners[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    const int faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    Mesh sphere;
    std::map<std::array<int, 6>, std::uint32_t> index_of;  // (corner, weight) x 3, sorted
    const auto point = [&](const int f[3], int i, int j) {
        std::array<std::pair<int, int>, 3> weights = {{{f[0], n - i - j}, {f[1], i}, {f[2], j}}};
        for (auto& [corner, weight] : weights)
            if (weight == 0) corner = INT_MAX;  // unused corners last, whatever the face
        std::sort(weights.begin(), weights.end());
        std::array<int, 6> key;
        Vec3 p{};
        for (int k = 0; k < 3; ++k) {
            const bool used = weights[k].second != 0;
            key[2 * k] = used ? weights[k].first : -1;
            key[2 * k + 1] = weights[k].second;
            if (used) p = p + corners[weights[k].first] * weights[k].second;
        }
        const auto [at, added] = index_of.try_emplace(key, static_cast<std::uint32_t>(sphere.positions.size()));
        if (added) {
            const Vec3 direction = geo::normalized(p);
            sphere.positions.push_back(center + direction * radius);
            sphere.normals.push_back(direction);
        }
        return at->second;
    };
    for (const auto& f : faces) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; i + j < n; ++j) {
                sphere.indices.insert(sphere.indices.end(), {point(f, i, j), point(f, i + 1, j), point(f, i, j + 1)});
                if (i + j + 1 < n) {
                    sphere.indices.insert(sphere.indices.end(),
                                          {point(f, i + 1, j), point(f, i + 1, j + 1), point(f, i, j + 1)});
                }
            }
        }
    }
    sphere.materials.assign(sphere.triangle_count(), material);
    return sphere;
}

Kernel kernel_of(std::int64_t k) { return k == 0 ? Kernel::exact : Kernel::inexact; }

// A sphere minus another that overlaps a third of it, of 20 n^2
// triangles each: the booleans per second ("items").
void BM_CsgDifference(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    geo::CsgOptions options;
    options.kernel = kernel_of(state.range(1));
    options.check_whole_inputs = state.range(2) != 0;
    const Solid solids[] = {{geodesic_sphere({0, 0, 0}, 1, n, 1)}, {geodesic_sphere({0.8, 0.3, 0.1}, 0.7, n, 2)}};
    std::size_t triangles = 0;
    for (auto _ : state) {
        const geo::CsgResult result = geo::difference(solids, options);
        if (!result.ok()) state.SkipWithError(result.error.c_str());
        triangles = result.solid.mesh.triangle_count();
        benchmark::DoNotOptimize(result.solid.mesh.positions.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["input_triangles"] = benchmark::Counter(2 * 20 * n * n, benchmark::Counter::kAvgThreads);
    state.counters["result_triangles"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kAvgThreads);
}
// 2,000, 8,000 and 20,480 triangles a sphere; kernel 0 exact, 1 inexact;
// inputs checked whole (1) or near the crossing only (0).
BENCHMARK(BM_CsgDifference)
    ->ArgsProduct({{10, 20, 32}, {0, 1}, {1, 0}})
    ->ArgNames({"n", "kernel", "whole"})
    ->Unit(benchmark::kMillisecond);
// Threads at once, each its own boolean: how the work scales over cores.
BENCHMARK(BM_CsgDifference)
    ->Args({20, 0, 1})
    ->ArgNames({"n", "kernel", "whole"})
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The loading and checking alone (a one-operand merge loads, checks and
// writes its operand), the part of every boolean that is not the
// corefinement.
void BM_CsgLoadAndCheck(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    geo::CsgOptions options;
    options.kernel = kernel_of(state.range(1));
    const Solid one[] = {{geodesic_sphere({0, 0, 0}, 1, n, 1)}};
    for (auto _ : state) {
        const geo::CsgResult result = geo::merge(one, options);
        if (!result.ok()) state.SkipWithError(result.error.c_str());
        benchmark::DoNotOptimize(result.solid.mesh.positions.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsgLoadAndCheck)->ArgsProduct({{20}, {0, 1}})->ArgNames({"n", "kernel"})->Unit(benchmark::kMillisecond);

// --- Robustness -----------------------------------------------------------

// A box turned by `angle` about the axis (1, 2, 3), moved to `at`.
Mesh turned_box(Vec3 half, double angle, Vec3 at, std::uint32_t material) {
    const Vec3 axis = geo::normalized({1, 2, 3});
    const double c = std::cos(angle), s = std::sin(angle);
    const auto turn = [&](Vec3 p) {  // Rodrigues' rotation
        return p * c + geo::cross(axis, p) * s + axis * (geo::dot(axis, p) * (1 - c)) + at;
    };
    Mesh box;
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {1, 3, 7, 5}, {0, 4, 6, 2}};
    for (const auto& face : faces) {
        const auto first = static_cast<std::uint32_t>(box.positions.size());
        for (const int i : face)
            box.positions.push_back(
                turn({i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z}));
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) box.indices.push_back(first + k);
    }
    box.materials.assign(box.triangle_count(), material);
    return box;
}

// Folds that come near degeneracy: a sphere minus six boxes and spheres,
// each subtrahend after the first a near copy of the one before (moved by
// 1e-6 to 1e-12, or turned by as little) or a fresh one. Each run of the
// sweep makes the same 24 cases; the counters tell how many failed, how
// many came out not closed, and how many differ in volume by more than
// 1e-6 from the exact kernel's result.
void BM_CsgNearDegenerateSweep(benchmark::State& state) {
    const Kernel kernel = kernel_of(state.range(0));
    constexpr int cases = 24;
    int failed = 0, not_closed = 0, volume_differs = 0;
    std::map<std::string, int> reasons;
    for (auto _ : state) {
        failed = not_closed = volume_differs = 0;
        reasons.clear();
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int c = 0; c < cases; ++c) {
            std::vector<Solid> solids = {{geodesic_sphere({0, 0, 0}, 1, 8, 1)}};
            Vec3 at{}, half{0.3, 0.4, 0.5};
            double angle = 0, radius = 0.5;
            bool box = true;
            for (int k = 0; k < 6; ++k) {
                const double tiny = std::pow(10.0, -6 - 6 * unit(random));
                if (k == 0 || unit(random) < 0.3) {
                    box = unit(random) < 0.5;
                    at = {unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
                    at = at * 1.6;
                    angle = unit(random) * 3;
                    half = {0.2 + 0.3 * unit(random), 0.2 + 0.3 * unit(random), 0.2 + 0.3 * unit(random)};
                    radius = 0.3 + 0.3 * unit(random);
                } else if (unit(random) < 0.5) {
                    at = at + Vec3{tiny, -tiny, tiny * 0.5};
                } else {
                    angle += tiny;
                }
                solids.push_back({box ? turned_box(half, angle, at, 2) : geodesic_sphere(at, radius, 6, 3)});
            }
            geo::CsgOptions options;
            options.kernel = kernel;
            const geo::CsgResult result = geo::difference(solids, options);
            if (!result.ok()) {
                ++failed;
                ++reasons[result.error];
                continue;
            }
            if (!result.solid.mesh.indices.empty() && !geo::is_closed(result.solid.mesh)) ++not_closed;
            if (kernel != Kernel::exact) {
                const geo::CsgResult exact = geo::difference(solids);
                if (exact.ok() &&
                    std::fabs(geo::signed_volume(exact.solid.mesh) - geo::signed_volume(result.solid.mesh)) > 1e-6)
                    ++volume_differs;
            }
        }
    }
    for (const auto& [reason, count] : reasons)
        std::fprintf(stderr, "kernel %d: %d failed: %s\n", static_cast<int>(state.range(0)), count, reason.c_str());
    state.counters["cases"] = cases;
    state.counters["failed"] = failed;
    state.counters["not_closed"] = not_closed;
    state.counters["volume_differs"] = volume_differs;
}
BENCHMARK(BM_CsgNearDegenerateSweep)->Arg(0)->Arg(1)->ArgName("kernel")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
