// What a thread that walks the input holds of its walk, and the one door
// to it. The walking thread of a translation (walk/translation.h) has one,
// inside the translation; each worker of a parallel walk
// (walk/parallel_walk.h) has one of its own. The readers, the trace and the
// emitter reach this thread's through walk_state(), so that decoders keep
// their plain form (read_word(), emit_float(...)) and two translations can
// run at once on threads of their own.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

#include "format/tokens.h"
#include "output/sink.h"
#include "walk/damage.h"
#include "walk/scene_output.h"

namespace zem {

struct Translation;
struct Salvage;

// A chunk open on a walk, as the readers see it.
struct OpenChunk {
    std::uint64_t end = 0;          // its true end: start + len, without the format's wrap
    std::uint64_t outer_limit = 0;  // the readers' limit before it was opened
    Token identifier = 0;
    std::uint32_t start = 0;
    bool read_past_end = false;  // its decoder read a value past `end`
    bool holds_short = false;    // a child it read by position did, or is missing
};

// As many chunks as the depth limit lets a walk open, and the one past it
// (walk/chunk.h).
inline constexpr std::size_t open_chunk_slots = 257;

struct WalkState {
    // The whole input, as the translation holds it.
    const std::uint8_t* input_bytes = nullptr;
    std::uint64_t input_length = 0;
    // Where this thread's walk stands in the input, never past its end.
    std::uint64_t position = 0;
    // Where the readers leave their fast path: the end of the innermost
    // chunk open, or of the input, whichever comes first (walk/input.h).
    std::uint64_t read_limit = 0;
    // The chunks this walk has open, by depth, `open_count` of them up to
    // the depth: a worker's walk starts at the depth of its run.
    OpenChunk open_chunks[open_chunk_slots];
    std::uint16_t open_count = 0;
    // The damage this walk met (walk/damage.h).
    DamageFound damage;
    // Set when a reader has read a byte past the end of the input (which
    // reads as 0xFF): only ever set, on the cold branch of the readers.
    // Salvage (walk/salvage.h) clears it for each chunk it decodes, to tell
    // whether that chunk's values came from bytes the file lacks.
    bool read_past_end = false;
    // Under salvage, the trace has said where the file ends for the chunk
    // being decoded: its values past it are not traced (walk/readers.h).
    bool file_end_traced = false;
    // How many chunks are open: the depth of the next chunk opened, which
    // the depth limit bounds (walk/chunk.h).
    std::uint16_t depth = 0;
    // The indentation of every trace line: one tab for each chunk open, so
    // far the same number as the depth, kept apart since it is the trace's.
    std::uint16_t trace_level = 0;
    // Bytes that scene text, and trace, may still take: in the translation,
    // or on a worker in the run that it makes. The scene sink below counts
    // toward the first, the trace toward the second.
    std::uint64_t scene_budget_left = 0;
    std::uint64_t trace_budget_left = 0;
    // The sinks this thread writes to, which whoever opens them owns: the
    // driver or a test for the walking thread, the worker itself on a
    // worker.
    //
    // The scene: the writer of the run's form over its sink (standard
    // output, a string), the scene text or its tree for POV-Ray 3.7; every
    // walk that reaches the emitter has one.
    SceneOutput* scene = nullptr;
    // Trace records, or null while there is no trace to write: none is
    // open, the run writes none, or it stopped at its budget. The trace
    // functions then write nothing.
    RecordSink* trace = nullptr;
    // Where messages go: standard error, or its string. A worker has none,
    // and a message from one is a fault of the program (write_message).
    MessageSink* messages = nullptr;
    // The translation this thread walks for; null on a worker, which sees
    // nothing of it but the input.
    Translation* translation = nullptr;
    bool on_worker = false;
    // The walking thread is walking a run again, while later runs of its
    // parallel walk are in flight: its walks are walk_children until then.
    bool walking_run_again = false;
    // The salvage of a file cut short that this thread walks, or null: set
    // only for the walk of such a file with --salvage (walk/salvage.h).
    Salvage* salvage = nullptr;

    WalkState() = default;
    WalkState(const WalkState&) = delete;  // its sinks count toward its own budgets
    WalkState& operator=(const WalkState&) = delete;
};

// Makes `state` the walk of this thread for as long as the scope lasts, and
// then gives the thread back the walk it had before. The only way to set it.
class WalkScope {
public:
    explicit WalkScope(WalkState& state) noexcept : outer_(current_) { current_ = &state; }
    ~WalkScope() { current_ = outer_; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    static WalkState& current() {
        // Every reader, trace line and piece of scene text is made inside a
        // scope of the walk that made it.
        assert(current_ != nullptr);
        return *current_;
    }

private:
    static thread_local constinit WalkState* current_;
    WalkState* outer_;
};

// This thread's walk: there is one wherever the readers, the trace or the
// emitter are called.
inline WalkState& walk_state() { return WalkScope::current(); }

// One message on standard error (or its string), written at once; only the
// walking thread may write one.
void write_message(std::string_view text);
// A note (output/sink.h) on the walking thread's messages.
void write_note(std::string_view text);

}  // namespace zem
