// Textures as physically based materials: what glTF's metallic-roughness
// model can say of a POV-Ray texture.
#pragma once

#include <optional>
#include <string>

#include "meshing/meshing.h"
#include "model/scene.h"

namespace zem::meshing {

// The material of the texture declared under `name`, or of the scene
// language's default texture (black, as POV-Ray's default pigment is) for
// an empty name or one the scene does not declare:
//
// - base colour from the pigment: its colour; a pattern's by the mean of
//   its colours (a colour map's entries, the pigments it names); the
//   opacity from its transmit, the transmission from its filter;
// - roughness from the finish's highlights: the square root of its
//   specular roughness, or, for phong highlights, sqrt(2 / (phong_size +
//   2)); 1 without highlights;
// - metallic from metallic and the strongest reflection;
// - emissive from an ambient that glows (0.5 or more), of the base colour;
// - the index of refraction where it is not 1;
// - a layered texture by its top layer, one of other textures (a tiling, a
//   map) by the first it names.
//
// An image map's picture is not read here (see image_map_of): its pigment
// shows no colour of its own, so that the material is black until the
// picture is put on it.
Material material_of(const model::Scene& scene, const std::string& name);

// The image map that the pigment of the texture's top layer (as
// material_of finds it) is, with the transform of the texture's reference
// to it; none for a texture whose pigment is none.
struct ImageMapUse {
    model::ImageMap map;
    Affine pigment_transform;  // the pigment's frame into the texture's
};
std::optional<ImageMapUse> image_map_of(const model::Scene& scene, const std::string& name);

}  // namespace zem::meshing
