// Damage inside a file that is otherwise whole: chunks that do not fit
// where they stand. The walk recovers from both kinds by itself (a chunk's
// end is where its header says, whatever its decoder read), but what lies
// after an overrun in its parent is not translated and a short chunk's
// values are not the file's, so a run that met either is told so.
//
//   - an overrun: a header opened inside its parent that does not lie
//     inside it (walk/chunk.h's test, but for the depth limit): its end
//     past the parent's, a length below a header's, an end that wraps. A
//     walk of children ends there, before the parent's end; a child read
//     by position is an overrun wherever it starts.
//   - a short chunk: a chunk whose decoder's own reads of values go past
//     its end, or past the end of the file, and a chunk that expects a
//     child by position where the file has ended. The end-of-file pseudo
//     chunk is never named: the innermost chunk open around it is.
#pragma once

#include <cstdint>
#include <vector>

#include "format/tokens.h"

namespace zem {

// A chunk named in a report: its kind and its start.
struct ChunkPlace {
    Token identifier = 0;
    std::uint32_t start = 0;
};

// What a walk found, in the order found; a thread's walk holds its own.
struct DamageFound {
    std::vector<ChunkPlace> overruns;
    std::vector<ChunkPlace> shorts;

    bool empty() const { return overruns.empty() && shorts.empty(); }
    // What another walk found (a run of the parallel walk), added.
    void absorb(const DamageFound& other);
    void clear() {
        overruns.clear();
        shorts.clear();
    }
};

// The chunks of a list in file order, each once.
std::vector<ChunkPlace> in_file_order(std::vector<ChunkPlace> chunks);

// The short chunks to name: in file order, each once, none that is named
// as an overrun already.
std::vector<ChunkPlace> shorts_to_name(const DamageFound& found);

}  // namespace zem
