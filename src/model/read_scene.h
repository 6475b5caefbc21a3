// The scene model of a scene's tree.
#pragma once

#include "emit/scene_tree.h"
#include "model/scene.h"

namespace zem::model {

// Reads every statement of the tree: objects (their shapes by the layout of
// their kind's values line), lights, the first camera, the first
// background, and the pigment, finish and texture declarations. What the
// tree holds damaged (too few values, a cut block) reads as zeros where a
// value is missing.
Scene read_scene(const SceneTree& tree);

}  // namespace zem::model
