// Large ZEM scenes for the benchmarks, written from scratch by a small
// writer of ZEM bytes of their own. Every scene is a real one that the
// translator decodes in full, and the same arguments give the same bytes on
// every run: the values come from a generator with a fixed seed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zem_bench {

struct Scene {
    std::vector<std::uint8_t> bytes;
    std::uint64_t chunks = 0;      // every chunk in the file, the file section included
    std::uint64_t statements = 0;  // object statements and declarations in the scene text
};

// A mesh of `triangles` triangles, every second one a smooth triangle, with
// a matrix, a texture and flags on the mesh.
Scene mesh_scene(std::uint32_t triangles);

// `count` simple solids of every kind in turn, each with a matrix, a texture
// reference and a flag Word.
Scene solids_scene(std::uint32_t count);

// `count` material declarations of every kind and variant in turn: textures,
// pigments, normals, finishes and halos, with pattern modifiers and
// references to the declarations before them.
Scene materials_scene(std::uint32_t count);

// CSG objects nested `depth` levels deep, the four kinds in turn, each with
// its own modifiers; `leaves` simple solids spread evenly over the levels.
Scene csg_scene(std::uint32_t depth, std::uint32_t leaves);

// `count` blobs of two to six components, spheres and cylinders, some of
// them taking away, each blob with its modifiers.
Scene blobs_scene(std::uint32_t count);

// `count` polys of order 3, 4 and 5 in turn, each a torus or a sphere with
// a few terms added, bounded by a box, with its modifiers.
Scene polys_scene(std::uint32_t count);

// FNV-1a, 64 bits: the checksum that shows a scene is the same as before.
std::uint64_t checksum(const std::vector<std::uint8_t>& bytes);

}  // namespace zem_bench
