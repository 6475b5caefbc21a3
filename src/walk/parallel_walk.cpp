#include "walk/parallel_walk.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "walk/input.h"
#include "walk/trace.h"
#include "walk/translation.h"
#include "output/sink.h"

namespace zem {

unsigned walkers_for_cores(unsigned cores) {
    // A worker for every core beside the walking thread, and as many of the
    // trace's expanders: workers decode while the trace's text waits, and
    // expanders work while the walking thread hands out runs, so each kind
    // takes the cores the other leaves idle. Measured on 3 to 8 cores, this
    // is 1.3 to 1.8 times as fast as half the cores to each. On two cores
    // the one beside the walking thread makes trace text alone.
    return cores <= 2 ? 0 : std::min(most_threads_of_a_kind, cores - 1);
}

namespace {

// How far ahead of its scan the walking thread asks for the input.
constexpr std::uint64_t scan_ahead = 2048;

// Runs in flight for each worker: one being decoded, one made and waiting
// to be sent on.
constexpr unsigned runs_per_walker = 2;

// A run of children, from the walking thread to a worker and back.
struct Run {
    // Set by the walking thread.
    ChunkHeader parent;
    ChildDecoder decode = nullptr;
    std::uint64_t start = 0;     // the first child's header
    std::uint32_t children = 0;  // children that lie inside the parent
    std::uint64_t bytes = 0;
    std::uint16_t depth = 0;            // the walk's depth
    std::uint16_t level = 0;            // and its trace level
    std::uint64_t scene_budget = 0;     // the most scene text the worker may make
    std::uint64_t trace_budget = 0;     // and the most trace
    std::size_t held_limit = 0;         // the most bytes of scene text, and of trace records, it may hold
    bool trace_open = false;            // the walk writes a trace: the worker too
    const SceneOutput* form = nullptr;  // the walk's writer, whose form the worker writes in
    // Made by the worker.
    std::string scene;
    std::uint64_t scene_text = 0;  // the length of the scene text it stands for
    std::vector<RecordBlock> trace;
    std::uint64_t trace_text = 0;  // the length of the trace's text
    DamageFound damage;            // what its walks met
    bool whole = false;            // every child decoded within the run's budgets
    bool queued = false;           // handed to the workers
    bool done = false;
};

}  // namespace

struct Walkers {
    std::mutex mutex;
    std::condition_variable work;  // a run was queued, or the workers stop
    std::condition_variable done;  // the run the walking thread waits for is done
    std::deque<Run*> queued;
    unsigned sleeping = 0;   // workers waiting for work
    Run* awaited = nullptr;  // the run the walking thread waits for
    bool stopping = false;
    std::vector<std::unique_ptr<Run>> runs;  // these two the walking thread's alone
    std::vector<Run*> free_runs;
    std::vector<std::thread> threads;
};

namespace {

// The run's children, from its start on, as walk_children decodes them.
void decode_children(const Run& run) {
    seek_input(run.start);
    for (std::uint32_t i = 0; i < run.children; ++i) {
        const ChunkHeader child = open_chunk(&run.parent);
        run.decode(child);
        close_chunk(child);
    }
}

// The sinks of a worker, opened afresh for each run.
struct WorkerSinks {
    StringSceneSink scene;  // the run's scene, in the walk's form
    KeptRecordSink trace;   // the run's trace records, while the walk writes a trace
};

// The run on a worker, into its own sinks and within its own budgets.
void decode_run(Run& run, WalkState& worker, WorkerSinks& sinks) {
    worker.depth = run.depth;
    worker.trace_level = run.level;
    worker.scene_budget_left = run.scene_budget;
    worker.trace_budget_left = run.trace_budget;
    run.scene.clear();
    run.trace.clear();
    worker.damage.clear();
    worker.read_limit = worker.input_length;
    worker.open_count = 0;
    // Whatever stops the run here, either of its limits or a lack of
    // memory, the walking thread walks the run again and meets it in its
    // own time.
    bool whole = false;
    std::unique_ptr<SceneOutput> writer;
    try {
        sinks.scene.open(&run.scene, &worker.scene_budget_left);
        sinks.scene.capture_limit = run.held_limit;
        writer = run.form->writer_on(sinks.scene);
        worker.scene = writer.get();
        if (run.trace_open) {
            sinks.trace.open(&run.trace, run.held_limit, worker.trace_budget_left);
            worker.trace = &sinks.trace;
        }
        decode_children(run);
        whole = true;
    } catch (...) {}
    // Each sink is closed, and lets go of the run, even if the other one
    // finds no memory to close.
    try {
        sinks.scene.close();
    } catch (...) {
        whole = false;
    }
    try {
        sinks.trace.close();
    } catch (...) {
        whole = false;
    }
    worker.scene = nullptr;
    worker.trace = nullptr;
    run.whole = whole;
    run.damage = std::move(worker.damage);
    worker.damage.clear();
    run.scene_text = run.scene_budget - worker.scene_budget_left;
    run.trace_text = run.trace_budget - worker.trace_budget_left;
}

// A worker's walk: the input, sinks of its own, and nothing of the
// translation else. Every walk on a worker is walk_children, and it has no
// message sink.
void work_on_runs(Walkers& pool, const std::uint8_t* input_bytes, std::uint64_t input_length) {
    WorkerSinks sinks;
    WalkState worker;
    worker.input_bytes = input_bytes;
    worker.input_length = input_length;
    worker.on_worker = true;
    const WalkScope scope(worker);
    std::unique_lock lock(pool.mutex);
    for (;;) {
        while (pool.queued.empty() && !pool.stopping) {
            ++pool.sleeping;
            pool.work.wait(lock);
            --pool.sleeping;
        }
        if (pool.queued.empty()) return;
        Run& run = *pool.queued.front();
        pool.queued.pop_front();
        lock.unlock();
        decode_run(run, worker, sinks);
        lock.lock();
        run.done = true;
        // A wake-up costs more than a small run: only the one waited for.
        if (pool.awaited == &run) pool.done.notify_one();
    }
}

// The workers of the translation, started at its first parallel walk; null
// if not one thread could be started, and the walk is then walk_children.
Walkers* start_walkers(Translation& translation, unsigned count) {
    if (translation.walkers) return translation.walkers.get();
    WalkerPool pool(new Walkers);
    for (unsigned i = 0; i < count; ++i) {
        try {
            pool->threads.emplace_back(work_on_runs, std::ref(*pool), translation.input.bytes,
                                       translation.input.length);
        } catch (const std::system_error&) {
            break;  // as many as the system gives
        }
    }
    if (pool->threads.empty()) return nullptr;
    for (std::size_t i = 0; i < runs_per_walker * pool->threads.size(); ++i) {
        pool->runs.push_back(std::make_unique<Run>());
        pool->free_runs.push_back(pool->runs.back().get());
    }
    translation.walkers = std::move(pool);
    return translation.walkers.get();
}

// Walks a run's children on the walking thread, into its sinks and within
// its budget.
void walk_run_again(WalkState& walk, const Run& run) {
    walk.walking_run_again = true;
    try {
        decode_children(run);
    } catch (...) {
        walk.walking_run_again = false;
        throw;
    }
    walk.walking_run_again = false;
}

// The runs of one parallel walk, in file order. If the walk ends early, by
// the scene's limit or a failed write, its runs in flight are dropped.
class RunsInFlight {
public:
    RunsInFlight(Walkers& pool, WalkState& walk) : pool_(pool), walk_(walk) {}
    RunsInFlight(const RunsInFlight&) = delete;
    RunsInFlight& operator=(const RunsInFlight&) = delete;

    ~RunsInFlight() {
        std::unique_lock lock(pool_.mutex);
        for (Run* run : pending_) {
            const auto at = std::find(pool_.queued.begin(), pool_.queued.end(), run);
            if (at != pool_.queued.end()) {
                pool_.queued.erase(at);
            } else if (run->queued) {
                wait_until_done(lock, *run);
            }
            release(*run);
        }
    }

    // A run to fill, once one is free: the oldest in flight is sent on if
    // none is.
    Run& next_run() {
        if (pool_.free_runs.empty()) send_oldest();
        Run* run = pool_.free_runs.back();
        pool_.free_runs.pop_back();
        pending_.push_back(run);
        run->children = 0;
        run->bytes = 0;
        run->queued = false;
        run->done = false;
        return *run;
    }

    void queue(Run& run) {
        bool wake = false;
        {
            const std::lock_guard lock(pool_.mutex);
            pool_.queued.push_back(&run);
            run.queued = true;
            wake = pool_.sleeping > 0;
        }
        if (wake) pool_.work.notify_one();
    }

    void send_all() {
        while (!pending_.empty()) send_oldest();
    }

private:
    void wait_until_done(std::unique_lock<std::mutex>& lock, Run& run) {
        pool_.awaited = &run;
        pool_.done.wait(lock, [&] { return run.done; });
        pool_.awaited = nullptr;
    }

    void release(Run& run) {
        run.scene.clear();
        run.trace.clear();
        pool_.free_runs.push_back(&run);
    }

    // Sends the oldest run's output on, or walks it again where it did not
    // make all of it or would not fit. A run made while the trace was open
    // keeps its scene text if the trace has stopped since: the scene text
    // is the same with a trace or without.
    void send_oldest() {
        Run& run = *pending_.front();
        {
            std::unique_lock lock(pool_.mutex);
            wait_until_done(lock, run);
        }
        pending_.pop_front();
        struct Release {
            RunsInFlight& runs;
            Run& run;
            ~Release() { runs.release(run); }
        } release_later{*this, run};
        SceneSink& scene = walk_.scene->sink();
        const bool trace_fits = walk_.trace == nullptr || run.trace_text <= walk_.trace_budget_left;
        if (run.whole && run.scene_text <= walk_.scene_budget_left && trace_fits && scene.can_hold(run.scene.size())) {
            write_counted(scene, run.scene, run.scene_text);
            walk_.damage.absorb(run.damage);
            if (walk_.trace != nullptr) {
                assert(run.trace_text <= walk_.trace_budget_left);  // trace_fits
                walk_.trace_budget_left -= run.trace_text;
                send_record_blocks(*walk_.trace, run.trace);
            }
        } else {
            walk_run_again(walk_, run);
        }
    }

    Walkers& pool_;
    WalkState& walk_;
    std::deque<Run*> pending_;
};

}  // namespace

void walk_children_in_parallel(const ChunkHeader& parent, ChildDecoder decode_child) {
    WalkState& walk = walk_state();
    // On a worker every walk is walk_children; so is it on the walking
    // thread while it walks a run again, since later runs of its walk are
    // in flight, and while it salvages a cut file, whose chunks are taken
    // back one by one (walk/salvage.h).
    if (walk.on_worker || walk.walking_run_again || walk.salvage != nullptr) {
        walk_children(parent, decode_child);
        return;
    }
    Translation& translation = *walk.translation;
    const ParallelWalkSettings settings = translation.settings.parallel_walk;
    const std::uint64_t parent_end = std::min(std::uint64_t{parent.start} + parent.len, file_length());
    const std::uint64_t first = input_position();
    if (settings.walkers == 0 || first >= parent_end || parent_end - first < 2 * std::uint64_t{settings.run_bytes}) {
        walk_children(parent, decode_child);
        return;
    }
    Walkers* pool = start_walkers(translation, settings.walkers);
    if (pool == nullptr) {
        walk_children(parent, decode_child);
        return;
    }
    RunsInFlight runs(*pool, walk);
    Run* filling = nullptr;
    std::uint64_t position = first;
    for (;;) {
        const ChunkHeader child = peek_chunk(position);
        if (!lies_inside(child, parent)) break;
        const std::uint64_t next = std::min(std::uint64_t{child.start} + child.len, file_length());
        // The headers to come lie in the next few kilobytes, most likely:
        // asked for early, they are in the cache when the scan gets there.
        __builtin_prefetch(input_bytes_at(std::min(next + scan_ahead, file_length() - 1), 1).data());
        if (child.len >= settings.own_child_bytes) {
            if (filling != nullptr) runs.queue(*filling);
            filling = nullptr;
            runs.send_all();
            seek_input(position);
            const ChunkHeader opened = open_chunk(&parent);
            decode_child(opened);
            close_chunk(opened);
        } else {
            if (filling == nullptr) {
                filling = &runs.next_run();
                filling->parent = parent;
                filling->decode = decode_child;
                filling->start = position;
                filling->depth = walk.depth;
                filling->level = walk.trace_level;
                filling->scene_budget = std::min(walk.scene_budget_left, settings.most_run_output);
                filling->trace_budget = std::min(walk.trace_budget_left, settings.most_run_output);
                filling->held_limit = static_cast<std::size_t>(settings.most_run_output / 8);
                filling->trace_open = walk.trace != nullptr;
                filling->form = walk.scene;
            }
            ++filling->children;
            filling->bytes += child.len;
            if (filling->bytes >= settings.run_bytes) {
                runs.queue(*filling);
                filling = nullptr;
            }
        }
        position = next;
    }
    if (filling != nullptr) runs.queue(*filling);
    runs.send_all();
    // The child that ends the walk, as walk_children meets it.
    seek_input(position);
    const ChunkHeader end = open_chunk(&parent);
    close_chunk(end);
    note_walk_end(end, parent);
}

void StopWalkers::operator()(Walkers* walkers) const {
    {
        const std::lock_guard lock(walkers->mutex);
        walkers->stopping = true;
    }
    walkers->work.notify_all();
    for (std::thread& thread : walkers->threads) thread.join();
    delete walkers;
}

}  // namespace zem
