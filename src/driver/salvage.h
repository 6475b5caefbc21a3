// Files damaged at their end, and --salvage. A copy that stopped leaves a
// file cut short: its file section ends past the end of the file. A
// transfer program that fills the last block (with 0x00 or 0x1A bytes)
// leaves a file padded: its file section ends before the file does. Either
// is no ZEM file as it stands; with --salvage
//
//   - a padded file is translated whole, as if it ended with its file
//     section: what follows is not read;
//   - a cut file is translated as far as it is whole (walk/salvage.h).
//
// Both end with status 2, and with lines "!! Salvage: ..." on standard
// error after everything else the walk writes there: how many bytes the
// file lacks or has beyond its end, and which chunks were cut and closed
// or left out.
#pragma once

#include <cstdint>

#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/translation.h"

namespace zem {

enum class FileDamage { none, cut, padded };

// How the input's first chunk, just opened, fits the input: none unless it
// is a sound file section with a whole header, ending before or after the
// input does.
FileDamage damage_of(const ChunkHeader& first_chunk);

// The line after "!! No Zem file" for a damaged file translated without
// --salvage: "!! The file has N bytes, its header says M: --salvage
// translates what is whole".
void write_salvage_hint(const Input& input, const ChunkHeader& file_section);

// The translation of a file with --salvage: its file section, just opened
// on the translation's walk, as far as it is whole (walk/salvage.h), and
// then the report lines; `damage` says how its length is wrong, if it is.
// False when a file that lost something keeps nothing of its scene ("!!
// Salvage: nothing whole is left").
bool translate_salvaged_file(Translation& translation, const ChunkHeader& file_section, FileDamage damage);

// A report line of chunks counts them and names the first this many, each
// by the name the trace gives its identifier and by its offset.
inline constexpr std::size_t chunks_named_in_report = 5;

// The lines "!! Damage: ..." of the damage the walk met inside the file
// (walk/damage.h), for each kind one line naming its chunks, and without
// --salvage a line that says what is lost; whether there were any.
bool write_damage_report(MessageSink& messages, const DamageFound& found, bool salvage);

}  // namespace zem
