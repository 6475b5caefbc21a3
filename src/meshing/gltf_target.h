// The scene as meshes (meshing.h) to binary glTF: POV-Ray's left-handed
// frame made glTF's right-handed, +y up one, here and nowhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "gltf/glb.h"
#include "meshing/meshing.h"

namespace zem::meshing {

// A glTF scene of what build_meshes hands over: each point (x, y, z) as
// (x, y, -z), each triangle turned so that it faces the same way, each
// node's transform S·Mᵀ·S (S the mirror of z), baked into the points of
// its mesh and its children where glTF cannot take it as a node's (a
// shear). The cameras and lights are nodes at the top of the one scene.
//
// The binary chunk may grow to `most_bytes`, past which add_node throws
// OutputLimitReached (output/sink.h).
class GltfTarget final : public Target {
public:
    explicit GltfTarget(std::uint64_t most_bytes);

    std::uint32_t add_material(const Material& material) override;
    std::uint32_t add_node(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                           const Mesh* mesh, const std::vector<std::uint32_t>& materials) override;
    // Converts the mesh to glTF's frame in place, without a copy.
    std::uint32_t add_node(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                           Mesh&& mesh, const std::vector<std::uint32_t>& materials) override;
    void add_camera(const Camera& camera) override;
    void add_light(const Light& light) override;

    // The scene of every root, then the file.
    void write(const std::function<void(std::string_view)>& write);

    // Meshes that held a value glTF cannot hold (a point past float32), and
    // were left out.
    std::uint64_t refused_meshes() const { return refused_meshes_; }
    // The camera and the lights left out for the same reason (a place past
    // float32), by name.
    const std::vector<std::string>& refused_views() const { return refused_views_; }

private:
    // The glTF texture of a material's picture: each picture embedded once.
    gltf::TextureRef texture_of(const BaseTexture& base);
    // The node, its mesh (a copy of the caller's, or the caller's own)
    // already in glTF's frame and through the transform baked into it.
    std::uint32_t add_placed(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                             const Mesh* mesh, Mesh* owned, const std::vector<std::uint32_t>& materials);

    gltf::GlbBuilder builder_;
    std::vector<gltf::MaterialRef> materials_;
    std::map<const Picture*, gltf::ImageRef> images_;
    std::vector<std::pair<gltf::Sampler, gltf::SamplerRef>> samplers_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, gltf::TextureRef> textures_;
    // Of each node: its glTF node, and the transform still to be applied to
    // what is under it (baked, where its own could not be a node's).
    struct NodeEntry {
        gltf::NodeRef node;
        Affine pending;
    };
    std::vector<NodeEntry> nodes_;
    std::vector<gltf::NodeRef> roots_;
    std::uint64_t most_bytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t refused_meshes_ = 0;
    std::vector<std::string> refused_views_;
};

}  // namespace zem::meshing
