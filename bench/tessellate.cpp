// Triangles per second of each tessellator, at max_error = 0.001 of the
// shape's size, and the triangle count it made (counter "triangles").
// Run: build/bench/zem_micro --benchmark_filter=Tessellate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "geometry/tessellate.h"

namespace {

namespace g = zem::geometry;
using g::Vec2;

// Each pass builds a mesh and also destroys it inside the timed loop, so allocation and freeing
// count towards the time. The triangle count is kept from the last pass alone, so `make` must give
// the same mesh on every call for the rate to hold.
void run(benchmark::State& state, const std::function<g::Mesh()>& make) {
    std::size_t triangles = 0;
    for (auto _ : state) {
        const g::Mesh mesh = make();
        triangles = mesh.triangle_count();
        // Uses the result, so that the optimizer can't drop the work that made it.
        benchmark::DoNotOptimize(mesh.indices.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    // kIsRate divides by the measured time, so the value passed is the total over all passes: 500
    // triangles in 1000 passes give 500000, then divided by the seconds taken.
    state.counters["triangles_per_second"] = benchmark::Counter(
        static_cast<double>(triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const Vec2 goblet[] = {{0, 0},     {0.8, 0},   {0.3, 0.3}, {0.2, 1.2}, {0.9, 1.6},
                       {1.1, 2.4}, {0.9, 2.4}, {0.7, 1.8}, {0, 1.6}};
const Vec2 vase[] = {
    {0, 0},        {0.118143, 0},       {0.620253, 0.540084}, {0.210970, 0.827004}, {0.194093, 0.962025},
    {0.286920, 1}, {0.468354, 1.033755}};
// Two runs of seven points, an outer outline from (0, 0) to (6, 8) and an inner one from (1, 1) to
// (5, 7). Each run comes back to its second point at its sixth; keep that repeat when changing the
// points.
const Vec2 cubic_frame[] = {{1, -1}, {0, 0}, {6, 0}, {6, 8}, {0, 8}, {0, 0}, {-1, 1},
                            {2, 0},  {1, 1}, {5, 1}, {5, 7}, {1, 7}, {1, 1}, {0, 2}};

void BM_TessellateSphere(benchmark::State& s) {
    run(s, [] { return g::sphere({0, 0, 0}, 1, 2e-3); });
}
void BM_TessellateBox(benchmark::State& s) {
    run(s, [] { return g::box({0, 0, 0}, {1, 1, 1}, 1e-3); });
}
void BM_TessellateCone(benchmark::State& s) {
    run(s, [] { return g::cone({0, 0, 0}, 1, {0, 2, 0}, 0.5, false, 2e-3); });
}
void BM_TessellateCylinder(benchmark::State& s) {
    run(s, [] { return g::cylinder({0, 0, 0}, {0, 2, 0}, 1, false, 2e-3); });
}
void BM_TessellateTorus(benchmark::State& s) {
    // The tolerance follows the overall width: 2 * (1 + 0.25) = 2.5, and a thousandth of that is
    // 2.5e-3.
    run(s, [] { return g::torus(1, 0.25, 2.5e-3); });
}
void BM_TessellateDisc(benchmark::State& s) {
    run(s, [] { return g::disc({0, 0, 0}, {0, 1, 0}, 1, 0.5, 2e-3); });
}
void BM_TessellateSuperellipsoid(benchmark::State& s) {
    run(s, [] { return g::superellipsoid(0.5, 0.5, 2e-3); });
}
void BM_TessellateLatheCubic(benchmark::State& s) {
    run(s, [] { return g::lathe(g::Spline::cubic, goblet, 2.4e-3); });
}
void BM_TessellateSor(benchmark::State& s) {
    run(s, [] { return g::sor(vase, false, 1e-3); });
}
void BM_TessellatePrismCubic(benchmark::State& s) {
    // The longest side of the outline is 8, hence 8e-3, though the sweep is only 1 high.
    run(s, [] { return g::prism(g::Spline::cubic, g::Sweep::linear, 0, 1, cubic_frame, false, 8e-3); });
}
// A polygon of many points: the constrained triangulation's own speed.
void BM_TessellatePolygon(benchmark::State& s) {
    // Built before run() starts the loop, so making the points is not timed.
    std::vector<Vec2> star;
    for (int i = 0; i < 2000; ++i) {
        // Even points lie at radius 1 and odd ones at 0.6, which gives 1000 tips with a notch
        // between each pair. The count must stay even for the alternation to hold where the last
        // point, 1999, meets the first.
        const double a = 6.283185307179586 * i / 2000, r = i % 2 == 0 ? 1 : 0.6;
        star.push_back({r * std::cos(a), r * std::sin(a)});
    }
    run(s, [&] { return g::polygon(star, 2e-3); });
}

BENCHMARK(BM_TessellateSphere);
BENCHMARK(BM_TessellateBox);
BENCHMARK(BM_TessellateCone);
BENCHMARK(BM_TessellateCylinder);
BENCHMARK(BM_TessellateTorus);
BENCHMARK(BM_TessellateDisc);
BENCHMARK(BM_TessellateSuperellipsoid);
BENCHMARK(BM_TessellateLatheCubic);
BENCHMARK(BM_TessellateSor);
BENCHMARK(BM_TessellatePrismCubic);
BENCHMARK(BM_TessellatePolygon);

}  // namespace
