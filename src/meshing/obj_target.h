// The scene as meshes (meshing.h) to Wavefront OBJ and its MTL materials,
// in the right-handed frame with +y up (frames.h), as Blender and most
// tools read OBJ.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "meshing/meshing.h"

namespace zem::meshing {

// A name as OBJ and MTL can hold it after a keyword: blanks, control bytes
// and '#' (which begins a comment) made '_', and an empty name `fallback`.
std::string obj_name(std::string_view name, std::string_view fallback);

// An OBJ of what build_meshes hands over, written as the nodes arrive:
// OBJ has no hierarchy, so each node's transform and those above it are
// applied to its points; one `o` per node with a mesh, named as the node,
// its triangles grouped by material under `usemtl`; `v`, `vn` and `vt`
// with 9 significant digits (vt's v counted up from the picture's bottom,
// as OBJ reads it), faces 1-based. The camera and the lights, which OBJ
// cannot hold, are left out.
//
// The materials become MTL text, kept for the caller (mtl()), whose
// pictures the caller writes beside as PREFIX-N.png, N from 1 in the order
// of pictures(). The OBJ, the MTL and the pictures together may take
// `most_bytes`, past which add_node or add_material throws
// OutputLimitReached (output/sink.h).
class ObjTarget final : public Target {
public:
    // `mtl_name`: the MTL file's name as the OBJ names it (beside it);
    // `picture_prefix`: the pictures' names before "-N.png".
    ObjTarget(const std::string& mtl_name, std::string picture_prefix, std::uint64_t most_bytes,
              std::function<void(std::string_view)> write);

    std::uint32_t add_material(const Material& material) override;
    std::uint32_t add_node(const std::string& name, std::optional<std::uint32_t> parent, const Affine& transform,
                           const Mesh* mesh, const std::vector<std::uint32_t>& materials) override;
    void add_camera(const Camera&) override {}
    void add_light(const Light&) override {}

    // The rest of the OBJ text, written.
    void finish();

    const std::string& mtl() const { return mtl_; }
    const std::vector<std::shared_ptr<const Picture>>& pictures() const { return pictures_; }
    // Meshes with a point that is no number, left out.
    std::uint64_t refused_meshes() const { return refused_meshes_; }

private:
    void charge(std::uint64_t bytes);
    void flush_if_full();

    std::function<void(std::string_view)> write_;
    std::string picture_prefix_;
    std::string text_;  // OBJ text not yet written
    std::string mtl_;
    std::vector<std::string> material_names_;
    std::set<std::string> names_taken_;
    std::map<std::string, std::uint32_t> names_seen_;  // of each scene's name: how many numbered
    std::vector<std::shared_ptr<const Picture>> pictures_;
    std::map<const Picture*, std::size_t> picture_numbers_;
    std::vector<Affine> placements_;  // of each node: into the scene's frame
    // The v, vt and vn lines written so far, for the faces' numbers.
    std::uint64_t vertices_ = 0, texcoords_ = 0, normals_ = 0;
    std::uint64_t most_bytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t refused_meshes_ = 0;
};

}  // namespace zem::meshing
