// Writes one of the benchmark scenes to a file and prints its size, its
// chunk count and its checksum; kUsage below shows how it is called.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "scenes.h"

namespace {

// The fallback serves only when the argument is absent. Text without leading digits reads as 0,
// and reading stops at the first character that is no digit, so "12x" gives 12.
std::uint32_t count_argument(int argc, char** argv, int index, std::uint32_t fallback) {
    return argc > index ? static_cast<std::uint32_t>(std::strtoul(argv[index], nullptr, 10)) : fallback;
}

// The defaults named here are repeated by hand as the fallbacks in main; change both together.
constexpr const char* kUsage =
    "usage: zem_gen mesh      FILE [TRIANGLES]       default 250000\n"
    "       zem_gen solids    FILE [COUNT]           default 100000\n"
    "       zem_gen materials FILE [COUNT]           default 20000\n"
    "       zem_gen csg       FILE [DEPTH [LEAVES]]  default 40 levels, 10000 leaves\n"
    "       zem_gen blobs     FILE [COUNT]           default 500\n"
    "       zem_gen polys     FILE [COUNT]           default 200\n"
    "Writes the benchmark scene to FILE and prints its size, chunk count and checksum.\n";

// Asked for (-h, --help): on standard output, status 0. Called wrongly: on
// standard error, status 2.
int usage(bool asked) {
    std::fputs(kUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before the argument count, because "zem_gen -h" has too few arguments and would
    // otherwise end as a wrong call with status 2.
    if (argc >= 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) return usage(true);
    if (argc < 3) return usage(false);
    const std::string_view kind = argv[1];
    zem_bench::Scene scene;
    if (kind == "mesh") {
        scene = zem_bench::mesh_scene(count_argument(argc, argv, 3, 250000));
    } else if (kind == "solids") {
        scene = zem_bench::solids_scene(count_argument(argc, argv, 3, 100000));
    } else if (kind == "materials") {
        scene = zem_bench::materials_scene(count_argument(argc, argv, 3, 20000));
    } else if (kind == "csg") {
        // The leaves can be given only after a depth: "csg FILE 10" makes 10 levels with the
        // default 10000 leaves.
        scene = zem_bench::csg_scene(count_argument(argc, argv, 3, 40), count_argument(argc, argv, 4, 10000));
    } else if (kind == "blobs") {
        scene = zem_bench::blobs_scene(count_argument(argc, argv, 3, 500));
    } else if (kind == "polys") {
        scene = zem_bench::polys_scene(count_argument(argc, argv, 3, 200));
    } else {
        // Returns before the output is opened, so an unknown kind leaves an existing FILE as it
        // was.
        return usage(false);
    }
    // Binary mode, so that no platform translates line ends and the file keeps the exact bytes
    // that the checksum covers.
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "zem_gen: cannot create %s\n", argv[2]);
        return 1;
    }
    const bool written = std::fwrite(scene.bytes.data(), 1, scene.bytes.size(), out) == scene.bytes.size();
    // fclose comes first in the condition so that the file is closed after a short write too. Its
    // own result matters because buffered bytes may reach the disk only then, and a full disk can
    // show up this late.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "zem_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    // Printed only once the write has succeeded. The checksum is taken from the bytes in memory
    // and padded to 16 hex digits, so leading zeros stay and two runs compare as text.
    std::printf("%s %zu bytes, %" PRIu64 " chunks, checksum %016" PRIX64 "\n", argv[2], scene.bytes.size(),
                scene.chunks, zem_bench::checksum(scene.bytes));
    return 0;
}
