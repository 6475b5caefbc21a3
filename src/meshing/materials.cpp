#include "meshing/materials.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zem::meshing {

namespace {

// Names that refer to each other go this deep at most: a cycle in a damaged
// file ends here.
constexpr int most_depth = 16;

double unit(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0; }

// The mean colour of a pigment, of its colours and of the pigments it names;
// none for a pigment that shows none.
std::optional<model::Rgbft> mean_colour(const model::Scene& scene, const model::Pigment& pigment, int depth) {
    model::Rgbft sum;
    int count = 0;
    const auto add = [&](const model::Rgbft& c) {
        sum.red += c.red;
        sum.green += c.green;
        sum.blue += c.blue;
        sum.filter += c.filter;
        sum.transmit += c.transmit;
        ++count;
    };
    for (const model::Rgbft& colour : pigment.colours) add(colour);
    if (depth < most_depth) {
        for (const std::string& name : pigment.names) {
            const auto found = scene.pigments.find(name);
            if (found == scene.pigments.end()) continue;
            if (const std::optional<model::Rgbft> inner = mean_colour(scene, found->second, depth + 1)) add(*inner);
        }
    }
    if (count == 0) return std::nullopt;
    return model::Rgbft{sum.red / count, sum.green / count, sum.blue / count, sum.filter / count, sum.transmit / count};
}

// The layer that shows: the last of a texture's, or of the first texture
// that a texture of textures names.
std::optional<model::TextureLayer> top_layer(const model::Scene& scene, const std::string& name, int depth) {
    const auto found = scene.textures.find(name);
    if (found == scene.textures.end() || found->second.layers.empty() || depth >= most_depth) return std::nullopt;
    const model::TextureLayer& layer = found->second.layers.back();
    if (!layer.pigment && !layer.textures.empty()) return top_layer(scene, layer.textures.front(), depth + 1);
    return layer;
}

}  // namespace

std::optional<ImageMapUse> image_map_of(const model::Scene& scene, const std::string& name) {
    const std::optional<model::TextureLayer> layer = top_layer(scene, name, 0);
    if (!layer || !layer->pigment) return std::nullopt;
    const auto pigment = scene.pigments.find(*layer->pigment);
    if (pigment == scene.pigments.end() || !pigment->second.image_map) return std::nullopt;
    return ImageMapUse{*pigment->second.image_map, layer->pigment_transform};
}

Material material_of(const model::Scene& scene, const std::string& name) {
    Material material;
    material.name = name.empty() ? "default" : name;
    model::Rgbft colour;  // the default pigment: black
    model::Finish finish;
    if (const std::optional<model::TextureLayer> layer = top_layer(scene, name, 0)) {
        if (layer->pigment) {
            if (const auto pigment = scene.pigments.find(*layer->pigment); pigment != scene.pigments.end()) {
                if (const std::optional<model::Rgbft> mean = mean_colour(scene, pigment->second, 0)) colour = *mean;
            }
        }
        if (layer->finish) {
            if (const auto found = scene.finishes.find(*layer->finish); found != scene.finishes.end())
                finish = found->second;
        }
    }
    // glTF's colours are linear; a scene's are written in its assumed
    // gamma, which POV-Ray takes back to linear light by that power.
    const double gamma = scene.assumed_gamma && std::isfinite(*scene.assumed_gamma) && *scene.assumed_gamma > 0
                             ? std::clamp(*scene.assumed_gamma, 0.1, 10.0)
                             : 1.0;
    const auto linear = [gamma](double value) { return std::pow(unit(value), gamma); };
    material.base = {linear(colour.red), linear(colour.green), linear(colour.blue), 1 - unit(colour.transmit)};
    if (unit(colour.filter) > 0) material.transmission = unit(colour.filter);
    if (finish.specular > 0) {
        material.roughness = unit(std::sqrt(std::max(0.0, finish.roughness)));
    } else if (finish.phong > 0) {
        material.roughness = unit(std::sqrt(2 / (std::max(0.0, finish.phong_size) + 2)));
    }
    const double reflection = std::max({finish.reflection.red, finish.reflection.green, finish.reflection.blue});
    material.metallic = unit(std::max(finish.metallic, reflection));
    const double ambient = std::max({finish.ambient.red, finish.ambient.green, finish.ambient.blue});
    if (ambient >= 0.5) {
        const double glow = unit(ambient);
        material.emissive = {material.base[0] * glow, material.base[1] * glow, material.base[2] * glow};
    }
    if (std::isfinite(finish.ior) && finish.ior > 1) material.ior = finish.ior;
    return material;
}

}  // namespace zem::meshing
