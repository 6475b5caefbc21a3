// The scene of a run as binary glTF (--target=gltf): the tree that the walk
// held, read as the scene model, made meshes and written.
#pragma once

#include <cstdint>
#include <string>

#include "output/sink.h"
#include "walk/translation.h"

namespace zem {

// How the writing of a .glb went.
struct GltfEnd {
    bool limit_reached = false;  // the file would pass the budget: none is written
    bool incomplete = false;     // objects left out or CSG not computed, told already
};

// The held tree written as a .glb to `scene`, within `budget` bytes, and
// `scene` closed; what the building found goes to the translation's
// messages: a line for each infinite object written as a finite piece
// ("glTF: ..."), a line for each CSG that could not be computed and one for
// the objects of kinds not made into meshes yet ("!! glTF: ...").
GltfEnd write_gltf_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget);

}  // namespace zem
