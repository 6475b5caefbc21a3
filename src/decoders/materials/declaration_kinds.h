// The declaration kinds: every kind of named material that the Material
// Section holds (the Environment Section takes the pigments among them, the
// Camera Section the normals), one row each with the material it declares
// and the decoder of its body. A new kind is a new row here and its decoder.
#pragma once

#include <span>

#include "emit/kinds.h"

namespace zem {

extern const std::span<const DeclarationKind> declaration_kinds;

// The declaration kind of a chunk, or null; with a material, only a kind
// that declares that material.
const DeclarationKind* find_declaration_kind(Token identifier);
const DeclarationKind* find_declaration_kind(Token identifier, Token material);

}  // namespace zem
