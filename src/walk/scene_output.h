// Where a walk writes its scene: a sink of the scene (output/sink.h), and
// over it the writer of the run's one form of scene output, chosen once
// for the run: the scene text itself, or the scene as a tree of records
// that a profile writes later (emit/scene_writer.h).
//
// The walk itself writes no scene, but it moves what a writer wrote: a
// worker of the parallel walk writes into a sink of its own, whose bytes the
// walking thread sends on; a salvage holds the scene in a sink of its own
// until it knows what to keep. Each needs a writer of the run's form over
// its sink: writer_on makes one.
#pragma once

#include <memory>

#include "output/sink.h"

namespace zem {

class SceneOutput {
public:
    explicit SceneOutput(SceneSink& sink) : sink_(&sink) {}
    SceneOutput(const SceneOutput&) = delete;
    SceneOutput& operator=(const SceneOutput&) = delete;
    virtual ~SceneOutput() = default;

    SceneSink& sink() const { return *sink_; }

    // A writer of the same form over `sink`, which outlives it.
    virtual std::unique_ptr<SceneOutput> writer_on(SceneSink& sink) const = 0;

private:
    SceneSink* sink_;
};

}  // namespace zem
