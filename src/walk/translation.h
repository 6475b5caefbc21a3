// One translation: everything a run of the translator owns, from its
// settings to its input, its messages, the walking thread's walk and the
// workers of its parallel walks. It is made for the run and ends with it;
// translations on threads of their own share nothing.
//
// The driver opens the input and the messages on it; the sinks of scene
// text and trace, of the kind the run writes to (C streams, or strings for
// a run inside the process: see output/sink.h), it opens beside the
// translation and makes them those of the walk. It then walks the input
// within a WalkScope of the walk (walk/walk_state.h), where the readers, the
// trace and the emitter reach it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output/sink.h"
#include "walk/input.h"
#include "walk/parallel_walk.h"
#include "walk/walk_state.h"

namespace zem {

// What the scene becomes, chosen once for the run: the format's own scene
// text, scene text for POV-Ray 3.7, or meshes: binary glTF, Wavefront OBJ,
// binary STL.
enum class SceneTarget : std::uint8_t { exact, pov37, gltf, obj, stl };

struct TranslationSettings {
    // The most bytes of scene text, and of trace: each by default
    // output_budget_for the input's length. Scene text that would pass its
    // budget stops the run; a trace that would pass its own stops alone.
    std::optional<std::uint64_t> scene_budget;
    std::optional<std::uint64_t> trace_budget;
    // --target=: what the scene becomes.
    SceneTarget target = SceneTarget::exact;
    // --tolerance=T: for glTF, the largest distance between a mesh and its
    // shape, as a fraction of the shape's size.
    double tolerance = 0.01;
    // For glTF, the folder that image files are looked for in first: the
    // input's.
    std::string input_folder;
    // --salvage: a file cut short is translated as far as it is whole, and
    // a file padded at its end without what follows the file section
    // (driver/salvage.h); a whole file is translated as without it.
    bool salvage = false;
    // --quiet: standard error holds only what went wrong.
    bool quiet = false;
    // Whether the run writes a trace at all. Without one no trace is opened,
    // no file is made for it, and the walk records nothing for it; the
    // scene text and the messages are those of a run with a trace, but for
    // any message about the trace.
    bool trace = true;
    ParallelWalkSettings parallel_walk{walkers_for_cores(usable_cores())};
    // The threads that make the text of a trace to a file; 0 for as many as
    // the cores allow (see output/sink.h).
    unsigned trace_threads = 0;
    // For glTF, the threads that make meshes beside the walking one: one for
    // each other core.
    unsigned mesh_threads = usable_cores() - 1;
    // --log=PATH: the trace goes to this file, whatever it is (the user
    // named it, /dev/null say), rather than to zem.log in the current
    // directory; empty for zem.log.
    std::string log_path;
};

struct Translation {
    explicit Translation(const TranslationSettings& run_settings = {});
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    TranslationSettings settings;
    Input input;
    MessageSink messages;  // standard error, or a string
    // The walking thread's: its place in the input, its budgets, and the
    // sinks of scene text and trace that it writes to.
    WalkState walk;
    // The sink of the trace from open_trace to close_trace, whether or not
    // the walk still writes to it (walk/trace.h).
    RecordSink* trace = nullptr;
    // The trace stopped at its budget: told at once, and the run fails at
    // its end.
    bool trace_limit_reached = false;
    // The walk met damage inside the file, which the run has told.
    bool damaged = false;
    // Where a run inside the process keeps the scene's tree once the walk
    // has made it, if it asks for it, and the length it was charged.
    std::string* kept_scene_tree = nullptr;
    std::uint64_t kept_scene_tree_text = 0;
    // Ended first, as the last field, before the streams and the input
    // that its runs use.
    WalkerPool walkers;
};

// The budgets of the translation's walk, for scene text and for the trace:
// their settings, or that of its input.
std::uint64_t scene_budget_of(const Translation& translation);
std::uint64_t trace_budget_of(const Translation& translation);

// Ends the translation's workers, if its walks started any.
void stop_walkers(Translation& translation);

}  // namespace zem
