// The walk of a file cut short, for --salvage: what lies whole in the file
// is translated as it is in the whole file, and nothing is made up from
// the bytes it lacks (which read as 0xFF).
//
// Only the chunks on the way down to the end of the file are cut: each
// holds the next, and the last of them is the child at the end of the
// file. Every chunk that a walk meets is decoded under a mark of the scene
// text taken before it:
//
//   - a cut chunk of a kind that holds a list of chunks (the sections,
//     object lists, CSG objects, blobs, meshes, layered textures, material
//     maps: the caller's ListKindTest) is decoded, its children walked as
//     far as the file goes and its block closed, so that the scene text
//     stays whole; it is reported as cut and closed;
//   - a cut chunk of any other kind is not decoded at all, and reported as
//     left out;
//   - a chunk whose own values read past the end of the file (a list cut
//     inside the values before its children, or a whole chunk that reads
//     more than it holds) is taken back to its mark, its scene text and
//     everything reported inside it, and reported as left out; so is a cut
//     list of members of which no member is left, since an empty mesh,
//     blob or declaration is no scene text that POV-Ray reads. A section
//     is kept however little of it is left.
//
// The scene text, or the scene's records for POV-Ray 3.7, is held while
// the walk lasts, so that any chunk can be taken back whatever it wrote,
// and then written to the walk's scene sink; it counts toward the budget
// as it is made, as always. The trace shows the file as it is: nothing of
// it is taken back. A cut chunk is always the last child of its walk, its
// end being the end of the file.
//
// The parallel walk is off for such a file: a run decoded on a worker
// could not be taken back child by child, and a cut file is translated
// once, not every day.
#pragma once

#include <cstdint>
#include <vector>

#include "format/tokens.h"
#include "walk/chunk.h"

namespace zem {

// A chunk named in the report of a salvage: its kind and its start.
struct SalvagedChunk {
    Token identifier = 0;
    std::uint32_t start = 0;
};

// What the walk of a cut file did, as far as it went. Chunks come in the
// order they were judged: a list after the chunks inside it.
struct SalvageReport {
    std::vector<SalvagedChunk> closed;    // cut lists, walked as far as the file goes and closed
    std::vector<SalvagedChunk> left_out;  // chunks of which no scene text was kept
};

// Whether a chunk of this kind holds a list of chunks that a cut file may
// end inside, and of what.
enum class ListKind : std::uint8_t {
    none,     // no list: a cut chunk of this kind is left out
    section,  // the file's sections: closed however little is left
    members,  // members of a statement or declaration: closed if one is left
};
using ListKindTest = ListKind (*)(Token identifier);

using FileSectionDecoder = void (*)(const ChunkHeader& file_section);

// Walks the file section just opened, which ends past the end of the
// input, with `decode` as its decoder, on this thread's walk: the file
// section is itself the first cut chunk. The scene records are held up to
// `held_limit` bytes (past it, OutputLimitReached). `report` tells what
// was done, also when the walk stops early by an exception, which the held
// scene text is written before.
void walk_cut_file(const ChunkHeader& file_section, FileSectionDecoder decode, ListKindTest list_kind,
                   std::uint64_t held_limit, SalvageReport& report);

// Whether a value read by the chunk being decoded lay past the end of a
// cut file being salvaged: a value that must not reach standard error
// either. Always false outside such a walk.
bool read_past_cut();

}  // namespace zem
