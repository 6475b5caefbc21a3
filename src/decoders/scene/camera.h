// The Camera Section: camera chunks, each a camera block, and declarations
// of the normals that a camera may refer to by name, in file order.
#pragma once

#include "walk/chunk.h"

namespace zem {

// Writes the cameras and normal declarations of the section, just opened.
void decode_camera_section(const ChunkHeader& section);

// Writes the body of one camera block (between its braces): the name as a
// comment, the projection, the vectors and numbers, then a normal block for
// each normal reference among the camera's children.
void decode_camera(const ChunkHeader& camera);

}  // namespace zem
