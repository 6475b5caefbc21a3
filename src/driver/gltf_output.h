// The scene of a run as binary glTF (--target=gltf): the tree that the walk
// held, read as the scene model, made meshes and written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "meshing/meshing.h"
#include "output/sink.h"
#include "walk/translation.h"

namespace zem {

// How the writing of a .glb went.
struct GltfEnd {
    bool limit_reached = false;  // the file would pass the budget: none is written
    bool incomplete = false;     // objects left out or CSG not computed, told already
};

// The held tree read as the scene model, the held records given back, and
// the model made meshes for `target`; what the building found goes to the
// messages as for glTF, each line after `label` ("glTF", "OBJ", "STL").
// False, with end.limit_reached, if the target's budget stopped it. The
// notes of what does not change the scene (a plane made a square, a
// picture not read) are told only with `minor_notes`: a target that keeps
// neither planes nor materials (STL) has nothing to tell of them.
bool build_scene_meshes(Translation& translation, std::string& held, meshing::Target& target, std::string_view label,
                        GltfEnd& end, bool minor_notes = true);

// Writes what `write` hands on to `scene`, then closes it; a write that
// fails is told by the caller.
void write_target(const std::function<void(const std::function<void(std::string_view)>&)>& write, SceneSink& scene);

// The held tree written as a .glb to `scene`, within `budget` bytes, and
// `scene` closed; what the building found goes to the translation's
// messages: a line for each infinite object written as a finite piece
// ("glTF: ..."), a line for each CSG that could not be computed and one for
// the objects of kinds that make no mesh ("!! glTF: ...").
GltfEnd write_gltf_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget);

}  // namespace zem
