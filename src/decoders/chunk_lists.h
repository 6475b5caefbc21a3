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

// Whether a chunk of kind `child` may stand among the children of one of
// kind `parent`: in the lists whose decoders take one table of kinds (the
// sections of the Povray section, the objects of an object list, the
// declarations of the Material Section), a kind of that table; elsewhere
// any kind the format names.
bool is_child_kind_of(Token parent, Token child);

// Whether a chunk of this kind holds children of one table of kinds: the
// file and Povray sections, object lists, the Material Section.
bool holds_one_table(Token parent);

// Whether the format names a kind: a keyword or a system token.
bool is_named_kind(Token identifier);

// Whether a chunk of kind `list` holds members of kind `member` that its
// parent may hold as well: a layered texture its textures.
bool is_own_member_kind(Token list, Token member);

}  // namespace zem
