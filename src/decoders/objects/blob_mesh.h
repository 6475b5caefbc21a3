// Blobs and meshes: objects made of parts. Each keeps its parts in one kind
// of container child and the modifiers of the whole in another; each part
// is written as a statement of its own inside the object's braces.
#pragma once

#include "walk/chunk.h"

namespace zem {

void decode_blob(const ChunkHeader& object);
// The children of a BLOBCOMPONENT container: spheres and cylinders.
void decode_blob_components(const ChunkHeader& components);
void decode_blob_sphere(const ChunkHeader& component);
void decode_blob_cylinder(const ChunkHeader& component);

void decode_mesh(const ChunkHeader& object);
// The children of a MESHDATA container, entered after its Word: triangles
// and smooth triangles.
void decode_mesh_triangles(const ChunkHeader& triangles);

}  // namespace zem
