// The closed solids of the scene as meshes (meshing.h) to binary STL, in
// the right-handed frame with +z up (frames.h) that 3D printing tools
// expect, one scene unit a millimetre.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meshing/meshing.h"

namespace zem::meshing {

// The 80 bytes that begin every STL zem_rd writes. They never begin with
// "solid", which would make readers take the file for ASCII STL.
std::string_view stl_header();

// One binary STL of every node's mesh that is closed (geometry::is_closed:
// it bounds a solid), through the node's transform and those above it;
// each triangle's normal computed from its corners as written. Open
// surfaces (a disc, a clipped object, a plane's square) are left out and
// named. Materials, the camera and the lights, which STL cannot hold, are
// left out too.
//
// The file is held until write(), since it begins with its count of
// triangles: up to `most_bytes`, past which add_node throws
// OutputLimitReached (output/sink.h).
class StlTarget final : public Target {
public:
    explicit StlTarget(std::uint64_t most_bytes);

    std::uint32_t add_material(const Material&) override { return materials_++; }
    std::uint32_t add_node(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                           const Mesh* mesh, const std::vector<std::uint32_t>& materials) override;
    void add_camera(const Camera&) override {}
    void add_light(const Light&) override {}

    // The header, the count and the triangles.
    void write(const std::function<void(std::string_view)>& write) const;

    std::uint64_t triangles() const { return triangles_; }
    // The names of the nodes whose meshes were open surfaces, left out.
    const std::vector<std::string>& open_surfaces() const { return open_surfaces_; }
    // Meshes with a point past float32 or no number, which STL cannot
    // hold, left out.
    std::uint64_t refused_meshes() const { return refused_meshes_; }

private:
    std::vector<Affine> placements_;
    std::vector<std::string> blocks_;  // the facets, 50 bytes each
    std::uint64_t triangles_ = 0;
    std::uint64_t most_bytes_;
    std::uint32_t materials_ = 0;
    std::vector<std::string> open_surfaces_;
    std::uint64_t refused_meshes_ = 0;
};

}  // namespace zem::meshing
