// One .glb of a grid mesh written by one writer, for measuring its time and
// its peak memory from outside (/usr/bin/time):
//
//   zem_glb_compare ours|tinygltf OUT.glb [COLUMNS ROWS]    default 1000 500
//
// It prints the file's length, the seconds from the mesh in doubles to the
// file's last byte, and the resident memory (MiB) once the mesh is made and
// at the process's peak: the writer's own cost is the difference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "glb_writers.h"
#include "memory.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: zem_glb_compare ours|tinygltf OUT.glb [COLUMNS ROWS]\n");
        return 2;
    }
    const std::string writer = argv[1];
    const auto columns = static_cast<std::uint32_t>(argc == 5 ? std::atol(argv[3]) : 1000);
    const auto rows = static_cast<std::uint32_t>(argc == 5 ? std::atol(argv[4]) : 500);
    const zem::geometry::Mesh mesh = zem_bench::grid_mesh(columns, rows);
    const double baseline = resident_mib();
    const auto start = std::chrono::steady_clock::now();
    long length = 0;
    if (writer == "ours") {
        std::FILE* file = std::fopen(argv[2], "wb");
        if (file == nullptr) return 1;
        zem_bench::glb_of(mesh).write(file);
        length = std::ftell(file);
        std::fclose(file);
#if ZEM_HAVE_TINYGLTF
    } else if (writer == "tinygltf") {
        std::ofstream file(argv[2], std::ios::binary);
        if (!zem_bench::write_with_tinygltf(mesh, file)) return 1;
        length = static_cast<long>(file.tellp());
#endif
    } else {
        std::fprintf(stderr, "zem_glb_compare: no writer '%s' here\n", writer.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu triangles, %ld bytes in %.3f s (%.0f MB/s); resident %.1f MiB with the mesh, peak %.1f MiB\n",
                writer.c_str(), mesh.triangle_count(), length, seconds, static_cast<double>(length) / seconds / 1e6,
                baseline, peak_mib());
    return 0;
}
