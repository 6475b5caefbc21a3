// Micro-benchmarks of writing a .glb of a million triangles, from the mesh
// in doubles to the file's last byte, with the program's writer and,
// beside it, with tinygltf where it is installed. The bytes go to a sink
// that counts and keeps them not, so that the figure is the writer's own;
// the rate is of the file's bytes.
#include <benchmark/benchmark.h>

#include "glb_writers.h"

namespace {

// 1000 by 500 squares: 1,000,000 triangles over 501,501 points.
const zem::geometry::Mesh& million_triangles() {
    static const zem::geometry::Mesh mesh = zem_bench::grid_mesh(1000, 500);
    return mesh;
}

void BM_GlbOurs(benchmark::State& state) {
    const zem::geometry::Mesh& mesh = million_triangles();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const zem::gltf::GlbBuilder builder = zem_bench::glb_of(mesh);
        std::uint64_t written = 0;
        builder.write([&](std::span<const std::byte> piece) { written += piece.size(); });
        benchmark::DoNotOptimize(written);
        bytes += written;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_GlbOurs)->Unit(benchmark::kMillisecond);

#if ZEM_HAVE_TINYGLTF
void BM_GlbTinygltf(benchmark::State& state) {
    const zem::geometry::Mesh& mesh = million_triangles();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        zem_bench::CountingBuffer counter;
        std::ostream out(&counter);
        if (!zem_bench::write_with_tinygltf(mesh, out)) state.SkipWithError("tinygltf failed");
        bytes += counter.count;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_GlbTinygltf)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
