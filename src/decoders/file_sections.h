// The top of the chunk tree: the file section, its Povray and Modeller
// sections, and the Povray section's five scene sections, each handed to
// its decoder after the comment line that names it. The versions and the
// modeller's name go to standard error.
#pragma once

#include "walk/chunk.h"

namespace zem {

// The file section, just opened: its version on standard error, then its
// children.
void decode_file_section(const ChunkHeader& file_section);
// The children of the file section: the Povray and Modeller sections.
void walk_file_section(const ChunkHeader& file_section);
// The children of a Povray section: the five scene sections.
void walk_povray_section(const ChunkHeader& povray_section);

}  // namespace zem
