// The chunk kinds that hold a list of chunks, which a file cut short may end
// inside (see walk/salvage.h). Sections: the file and Povray sections and
// the five scene sections. Members: the object lists (the groups of CSG
// objects, bounded_by and clipped_by), the component list of a blob, the
// triangle list of a mesh, and whatever the tables of kinds say holds
// members or a list: CSG objects, blobs and meshes
// (decoders/objects/object_kinds.h), layered textures and material maps
// (decoders/materials/declaration_kinds.h).
#pragma once

#include "format/tokens.h"
#include "walk/salvage.h"

namespace zem {

ListKind chunk_list_kind(Token identifier);

}  // namespace zem
