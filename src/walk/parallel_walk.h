// The chunk walk on several cores at once. Large scenes are long lists of
// small chunks (the triangles of a mesh, the objects of a section, the
// declarations of a material section), each of which a decoder turns into
// text without regard to its neighbours. A parallel walk hands runs of such
// children to worker threads, each of which decodes them with the same
// decoders into scene text and trace records of its own; the walking thread
// then sends each run's output on, in file order, as if it had made it
// itself. The output is byte for byte that of walk_children.
//
// A run whose scene text or trace would not fit what is left of its budget,
// or that comes to more than a worker may hold, is walked again on the
// walking thread, where the scene's budget stops the walk, or the trace's
// stops the trace, at the very byte where it stops walk_children. A run
// made while the trace was open keeps its scene text if the trace has
// stopped before the run is sent on. Where the walk writes no trace, its
// workers make none. A child too long for a run is decoded on the walking
// thread too, so that its own walks can go parallel in turn.
#pragma once

#include <cstdint>
#include <memory>

#include "walk/chunk.h"

namespace zem {

struct ParallelWalkSettings {
    // Worker threads; with none, every walk is walk_children.
    unsigned walkers = 0;
    // The children of one run come to about this many bytes.
    std::uint32_t run_bytes = 64 << 10;
    // A child this long or longer is decoded on the walking thread.
    std::uint32_t own_child_bytes = 64 << 10;
    // The most scene text, and the most trace, that a worker makes of one
    // run, holding at most an eighth as many bytes of scene text and as
    // many of trace records: far more than a run of plausible children
    // makes, and little enough that the runs in flight hold some tens of
    // megabytes at worst.
    std::uint64_t most_run_output = std::uint64_t{16} << 20;
};

// The number of workers for this many cores (by default those this process
// may use): none on two cores or fewer, where the trace's own threads take
// the other core.
unsigned walkers_for_cores(unsigned cores);

// The worker threads of one translation, started by its first parallel
// walk and ended with the translation.
struct Walkers;
struct StopWalkers {
    void operator()(Walkers* walkers) const;  // ends the threads once the runs queued are done
};
using WalkerPool = std::unique_ptr<Walkers, StopWalkers>;

using ChildDecoder = void (*)(const ChunkHeader& child);

// walk_children over a parent whose children the decoder turns into text
// each on its own, using nothing but the input and the output sinks. On
// the walking thread of a translation, with its settings and its workers.
void walk_children_in_parallel(const ChunkHeader& parent, ChildDecoder decode_child);

}  // namespace zem
