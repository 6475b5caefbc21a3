// The same .glb of a mesh written two ways, for the benchmarks: with the
// program's writer (gltf/glb.h) and, where Debian's libtinygltf-dev is
// installed (ZEM_HAVE_TINYGLTF), with tinygltf, the library it was weighed
// against. Both take the mesh in doubles, as a tessellator hands it over,
// and write float32 points and normals with their bounds, and one primitive
// of uint32 or uint16 indices per material.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>

#include "geometry/mesh.h"
#include "gltf/glb.h"

namespace zem_bench {

// A grid of `columns` by `rows` squares in the xz plane, two triangles each,
// with its normals; the squares of the first half of the rows take material
// 0, the others material 1.
zem::geometry::Mesh grid_mesh(std::uint32_t columns, std::uint32_t rows);

// The mesh in a GlbBuilder, on one node, with two materials.
zem::gltf::GlbBuilder glb_of(const zem::geometry::Mesh& mesh);

#if ZEM_HAVE_TINYGLTF
// The same scene made into a tinygltf model and written as a .glb to `out`;
// false when tinygltf reports a failure.
bool write_with_tinygltf(const zem::geometry::Mesh& mesh, std::ostream& out);
#endif

// A stream buffer that counts what it is given and keeps none of it.
class CountingBuffer : public std::streambuf {
public:
    std::uint64_t count = 0;

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::uint64_t>(n);
        return n;
    }
};

}  // namespace zem_bench
