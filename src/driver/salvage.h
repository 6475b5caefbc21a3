// Files damaged at their end, and --salvage. A copy that stopped leaves a
// file cut short: its file section ends past the end of the file. A
// transfer program that fills the last block (with 0x00 or 0x1A bytes)
// leaves a file padded: its file section ends before the file does. Either
// is no ZEM file as it stands; with --salvage a padded file is translated
// whole, as if it ended with its file section: what follows is not read.
// It ends with status 2, and with a line "!! Salvage: ..." on standard
// error after everything else the walk writes there: how many bytes the
// file has beyond its end.
#pragma once

#include <cstdint>

#include "walk/chunk.h"

namespace zem {

enum class FileDamage { none, cut, padded };

// How the input's first chunk, just opened, fits the input: none unless it
// is a sound file section with a whole header, ending before or after the
// input does.
FileDamage damage_of(const ChunkHeader& first_chunk);

// The translation of a damaged file with --salvage: its file section, just
// opened, decoded as the damage allows, and then the report lines.
void translate_damaged_file(const ChunkHeader& file_section, FileDamage damage);

}  // namespace zem
