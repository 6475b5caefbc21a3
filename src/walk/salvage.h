// The walk of a damaged file, for --salvage: what lies whole in the file
// is translated as it is in the whole file, and nothing is made up, from
// bytes the file lacks (which read as 0xFF) or from bytes that belong to
// another chunk.
//
// Every chunk that a walk meets is decoded under a mark of the scene text
// taken before it, and taken back to it, its scene text and everything
// reported inside it, where what it wrote would not be the file's:
//
//   - a chunk whose own values read past its end (walk/damage.h: a short
//     chunk), or past the end of the file;
//   - in a file cut short, where only the chunks on the way down to the
//     end of the file are cut (each holds the next, and the last of them
//     is the child at the end of the file): a cut chunk of a kind that
//     holds a list of chunks (the sections, object lists, CSG objects,
//     blobs, meshes, layered textures, material maps: the caller's
//     ListKindTest) is decoded, its children walked as far as the file
//     goes and its block closed, so that the scene text stays whole; it is
//     reported as cut and closed; a cut chunk of any other kind is not
//     decoded at all; a cut list of members of which no member is left is
//     taken back, since an empty mesh, blob or declaration is no scene
//     text that POV-Ray reads. A section is kept however little of it is
//     left. What is not kept is reported as left out.
//
// Where a walk of children meets an overrun (walk/damage.h), it looks for
// the first offset after the overrun's start from which a chain of sound
// headers, each of a kind the parent holds (the caller's ChildKindTest),
// each starting where the one before ends, ends exactly at the parent's
// end (or, in a parent the file's end cuts, runs past the end of the
// file), and does not start inside a sound header of a named kind met on
// the way (a chunk of the damaged one's, say, whose own members may be of
// kinds the parent holds too), and walks on from there; the bytes between are skipped, the
// overrun chunk with them. The same after a short chunk from which no such
// chain goes on. A child whose own walk ended at an overrun may be longer
// than its header says: where a chain from that overrun goes on to the
// parent's end, the walk goes on there, the child kept. A chain that may
// begin with the damaged chunk's own members (the layers of a layered
// texture, which are textures of the Material Section too) goes on after
// them, so that no member is taken for a chunk of the parent's.
//
// The scene text, or the scene's records for POV-Ray 3.7, is held while
// the walk lasts, so that any chunk can be taken back whatever it wrote,
// and then written to the walk's scene sink; it counts toward the budget
// as it is made, as always. The trace shows the file as it is: nothing of
// it is taken back.
//
// The parallel walk is off for such a walk: a run decoded on a worker
// could not be taken back child by child, and a damaged file is translated
// once, not every day.
#pragma once

#include <cstdint>
#include <vector>

#include "format/tokens.h"
#include "walk/chunk.h"
#include "walk/damage.h"

namespace zem {

// A chunk named in the report of a salvage: its kind and its start.
using SalvagedChunk = ChunkPlace;

// What the walk of a cut file did, as far as it went. Chunks come in the
// order they were judged: a list after the chunks inside it.
// A walk of children that went on past damage: past an overrun or a
// short chunk, the bytes from `overrun` to `resumed` skipped; or, where a
// child's length is too long (`too_long`, then named), at the header that
// ended the child's own walk, which is the child's next sibling.
struct ResumedWalk {
    SalvagedChunk parent;
    std::uint32_t overrun = 0;  // where the bytes skipped begin
    std::uint32_t resumed = 0;  // and where the walk went on
    bool too_long = false;
    SalvagedChunk child;          // the child too long
    std::uint32_t child_end = 0;  // where its header says it ends
};

struct SalvageReport {
    std::vector<SalvagedChunk> closed;    // cut lists, walked as far as the file goes and closed
    std::vector<SalvagedChunk> left_out;  // chunks of which no scene text was kept
    std::vector<ResumedWalk> resumed;     // in the order walked
    // Chunks kept inside the sections of the Povray section, and sections
    // of values kept (the global settings): none, and nothing of the scene
    // is left.
    std::uint64_t kept_in_scene = 0;
};

// Whether a chunk of this kind holds a list of chunks that a cut file may
// end inside, and of what.
enum class ListKind : std::uint8_t {
    none,     // no list: a cut chunk of this kind is left out
    section,  // the file's sections: closed however little is left
    members,  // members of a statement or declaration: closed if one is left
};
using ListKindTest = ListKind (*)(Token identifier);
// Whether a chunk of kind `child` may stand among the children of a chunk
// of kind `parent`, for the chains a walk resumes on.
using ChildKindTest = bool (*)(Token parent, Token child);

using FileSectionDecoder = void (*)(const ChunkHeader& file_section);

// Walks the file section just opened, whole or ending past the end of the
// input, with `decode` as its decoder, on this thread's walk: the file
// section is itself the first chunk judged. The scene records are held up
// to `held_limit` bytes (past it, OutputLimitReached). `report` tells what
// was done, also when the walk stops early by an exception, which the held
// scene text is written before.
struct SalvageKinds {
    ListKindTest list_kind;
    ChildKindTest child_kind;
    // Whether a chunk of kind `parent` holds children of one table of
    // kinds (objects, declarations, sections): a chain of them is strong
    // evidence of where its children go on.
    bool (*holds_one_table)(Token parent);
    // Whether a kind is one the format names at all.
    bool (*named_kind)(Token identifier);
    // Whether a chunk of kind `list` holds its members of kind `member`
    // where its parent holds them too (a layered texture its textures):
    // a chain that begins with such members inside a damaged chunk of that
    // kind goes on only after them.
    ChildKindTest member_kind;
};
void walk_salvaged_file(const ChunkHeader& file_section, FileSectionDecoder decode, SalvageKinds kinds,
                        std::uint64_t held_limit, SalvageReport& report);

// Whether a value read by the chunk being decoded lay past the end of a
// cut file being salvaged: a value that must not reach standard error
// either. Always false outside such a walk.
bool read_past_cut();

}  // namespace zem
