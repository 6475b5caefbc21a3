// A julia fractal of the scene as the plain numbers of geometry/julia.h.
#pragma once

#include <optional>

#include "geometry/julia.h"
#include "model/scene.h"

namespace zem::meshing {

// The fractal's parameters, its algebra and function keywords made into
// geometry's enums; nullopt for a keyword that names neither an algebra
// nor a function (a damaged or unknown word of the file).
std::optional<geometry::JuliaParameters> julia_parameters(const model::JuliaFractal& julia);

}  // namespace zem::meshing
