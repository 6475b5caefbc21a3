#include "driver/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if __has_include(<sys/stat.h>)
#include <sys/stat.h>
#define ZEM_HAS_MKDIR 1
#endif

#include "driver/driver.h"
#include "driver/output_files.h"

namespace zem {

namespace {

constexpr std::string_view zem_extension = ".zem";

// What one file's run left: its messages and its status, once `done`.
struct FileRun {
    std::string messages;
    int status = 1;
    bool out_of_memory = false;  // its messages end with out_of_memory_message
    bool damaged = false;        // damage inside the file was met
    bool done = false;
};

// The files of a batch, their outputs, and the runs in flight.
struct Batch {
    const CommandLine& command;
    const TranslationSettings& settings;
    std::vector<std::string> names;  // NAME of each file
    std::vector<RunInput> inputs;    // every file, which no output may be
    std::vector<FileRun> runs;
    // Each translation's share of the cores: the parallel walk's workers,
    // and the threads that make its trace's text.
    unsigned walkers = 0;
    unsigned trace_threads = 0;
    unsigned mesh_threads = 0;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
};

// The extension of the scene files: .glb for glTF, .obj, .stl, else .pov.
std::string_view scene_extension(const Batch& batch) {
    switch (batch.settings.target) {
    case SceneTarget::gltf: return ".glb";
    case SceneTarget::obj: return ".obj";
    case SceneTarget::stl: return ".stl";
    default: return ".pov";
    }
}

std::string output_path(const Batch& batch, std::size_t file, std::string_view extension) {
    return std::string(batch.command.out_dir) + "/" + batch.names[file] + std::string(extension);
}

// The translation of one file of the batch, as a run of its own would
// make it, its messages kept for the order of the files.
void translate_batch_file(Batch& batch, std::size_t file) {
    FileRun& run = batch.runs[file];
    std::string messages;
    int status = 1;
    bool out_of_memory = false;
    bool damaged = false;
    try {
        TranslationSettings settings = batch.settings;
        settings.parallel_walk.walkers = batch.walkers;
        settings.trace_threads = batch.trace_threads;
        settings.mesh_threads = batch.mesh_threads;
        if (settings.trace) settings.log_path = output_path(batch, file, ".log");
        Translation translation(settings);
        translation.messages.open(&messages);
        const std::string scene = output_path(batch, file, scene_extension(batch));
        OutputTargets targets;
        targets.scene = scene.c_str();
        targets.scene_named = false;
        targets.trace_named = false;
        targets.inputs = &batch.inputs;
        status = translate_named_file(translation, batch.command.files[file], targets);
        damaged = translation.damaged;
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
        status = 1;
    }
    const std::lock_guard lock(batch.mutex);
    run.messages = std::move(messages);
    run.status = status;
    run.out_of_memory = out_of_memory;
    run.damaged = damaged;
    run.done = true;
    batch.finished.notify_all();
}

// Translates the files not yet taken, one after the other.
void translate_files_left(Batch& batch) {
    for (std::size_t file; (file = batch.next.fetch_add(1)) < batch.runs.size();) translate_batch_file(batch, file);
}

// A file's messages on standard error, each line after "FILE: ", written
// piece by piece so that no memory is needed.
void report_file(MessageSink& messages, std::string_view file, const FileRun& run) {
    const std::string shown = shown_text(file);
    const auto report_line = [&](std::string_view line) {
        write_message(messages, shown);
        write_message(messages, ": ");
        write_message(messages, line);
        if (!line.ends_with('\n')) write_message(messages, "\n");
    };
    for (std::string_view lines = run.messages; !lines.empty();) {
        const std::size_t end = std::min(lines.find('\n'), lines.size() - 1) + 1;
        report_line(lines.substr(0, end));
        lines.remove_prefix(end);
    }
    if (run.out_of_memory) report_line(out_of_memory_message);
}

// Each file of the batch as the system knows it, for the refusal of an
// output that would be one of them.
std::vector<RunInput> inputs_of(const std::vector<const char*>& files) {
    std::vector<RunInput> inputs;
#ifdef ZEM_HAS_MKDIR
    for (const char* file : files) {
        struct stat status {};
        if (stat(file, &status) != 0) continue;
        inputs.push_back({{true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
                          "it is the input file " + shown_text(file)});
    }
#else
    (void)files;
#endif
    return inputs;
}

#ifdef ZEM_HAS_MKDIR
// The folder at `path` and every folder above it that is not there, as
// mkdir -p makes them; 0, or the reason of the first that cannot be made.
int make_folders(const char* path) {
    const std::string whole(path);
    for (std::size_t slash = whole.find('/', 1);; slash = whole.find('/', slash + 1)) {
        const std::string folder = whole.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    // Something there that is no folder: the first file written says so.
    return 0;
}
#endif

// What a file of status 2 is in the batch's count: salvaged, and with
// glTF perhaps only short of objects left out.
std::string_view partial_word(const TranslationSettings& settings) {
    if (settings.target == SceneTarget::exact || settings.target == SceneTarget::pov37) return "salvaged";
    return settings.salvage ? "salvaged or with objects left out" : "with objects left out";
}

}  // namespace

std::string output_name_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) {
        path.remove_prefix(slash + 1);
    }
    if (path.size() > zem_extension.size()) {
        const std::string_view extension = path.substr(path.size() - zem_extension.size());
        const bool is_zem = std::equal(extension.begin(), extension.end(), zem_extension.begin(),
                                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (is_zem) path.remove_suffix(zem_extension.size());
    }
    return std::string(path);
}

int run_batch(const CommandLine& command, const TranslationSettings& settings, MessageSink& messages) {
    Batch batch{command, settings, {}, {}, std::vector<FileRun>(command.files.size()), 0, 0, 0, {}, {}, {}};
    // Two files that would write the same outputs are refused before
    // anything is written.
    std::map<std::string, std::size_t> first_with_name;
    for (std::size_t file = 0; file < command.files.size(); ++file) {
        batch.names.push_back(output_name_of(command.files[file]));
        const auto [seen, fresh] = first_with_name.emplace(batch.names.back(), file);
        if (!fresh) {
            write_message(messages, "Files " + shown_text(command.files[seen->second]) + " and " +
                                        shown_text(command.files[file]) + " both make " +
                                        shown_text(output_path(batch, file, scene_extension(batch))) + "\n");
            return 1;
        }
    }
#ifdef ZEM_HAS_MKDIR
    if (const int error = make_folders(command.out_dir); error != 0) {
        write_message(messages, "Cannot create " + shown_text(command.out_dir) + " (" + std::strerror(error) + ")\n");
        return 1;
    }
#endif
    creation_mode();  // read before any thread starts
    batch.inputs = inputs_of(command.files);
    const unsigned cores = usable_cores();
    const auto side_by_side = static_cast<unsigned>(std::min<std::size_t>(cores, command.files.size()));
    const unsigned share = std::max(1u, cores / side_by_side);
    batch.walkers = workers_asked().value_or(walkers_for_cores(share));
    // As on a machine of `share` cores; one thread beside the walking
    // thread, where each file has a core of its own.
    batch.trace_threads = side_by_side == 1 ? 0 : std::max(1u, share - 1);
    // Meshes of one file on its share of the cores: none beside the file's
    // own thread where each file has one core.
    batch.mesh_threads = share - 1;
    std::vector<std::thread> threads;
    for (unsigned thread = 0; thread < side_by_side; ++thread) {
        try {
            threads.emplace_back(translate_files_left, std::ref(batch));
        } catch (const std::exception&) {
            break;  // no thread or no memory for one: fewer threads, or this one alone
        }
    }
    std::size_t translated = 0, damaged = 0, salvaged = 0;
    for (std::size_t file = 0; file < batch.runs.size(); ++file) {
        if (threads.empty()) translate_files_left(batch);
        std::unique_lock lock(batch.mutex);
        batch.finished.wait(lock, [&] { return batch.runs[file].done; });
        const FileRun& run = batch.runs[file];  // no other thread touches it now
        lock.unlock();
        report_file(messages, command.files[file], run);
        // A file salvaged is translated, as far as it is whole.
        if (run.status == 0 || run.status == salvaged_status) ++translated;
        // One with damage inside counts as damaged, whatever else it is.
        if (run.status == salvaged_status) ++(run.damaged ? damaged : salvaged);
    }
    for (std::thread& thread : threads) thread.join();
    const std::size_t failed = batch.runs.size() - translated;
    std::string count = std::to_string(translated) + " files translated";
    std::string partial;
    if (damaged > 0) partial = std::to_string(damaged) + " damaged";
    if (salvaged > 0)
        partial += (partial.empty() ? "" : ", ") + std::to_string(salvaged) + " " + std::string(partial_word(settings));
    if (!partial.empty()) count += " (" + partial + ")";
    write_message(messages, count + ", " + std::to_string(failed) + " failed\n");
    if (failed > 0) return 1;
    return damaged + salvaged > 0 ? salvaged_status : 0;
}

}  // namespace zem
