#include "driver/driver.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/trace.h"
#include "walk/readers.h"
#include "walk/salvage.h"
#include "walk/translation.h"
#include "decoders/file_sections.h"
#include "driver/batch.h"
#include "driver/gltf_output.h"
#include "driver/obj_stl_output.h"
#include "driver/options.h"
#include "driver/salvage.h"
#include "driver/output_files.h"
#include "output/numbers.h"
#include "emit/pov37.h"
#include "emit/scene_writer.h"
#include "output/sink.h"

namespace zem {

// The format's Doubles are IEEE 754 binary64, read straight into a double.
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559, "ZEM - P_DOUBLE requires 8 Bytes");

namespace {

constexpr std::string_view banner = ">>Sample ZEM File reader by Marvek<<\n";
// The room reserved for the records of a scene for POV-Ray 3.7: a few
// times the input, which real scenes stay within; what outgrows it is
// copied into twice the room.
constexpr std::uint64_t held_room_per_input_byte = 4;
constexpr std::uint64_t least_held_room = std::uint64_t{64} << 10;

constexpr std::string_view no_zem_file_message = "!! No Zem file\n";

// How the walk of the input's file section went.
enum class FileEnd {
    translated,     // the file was whole
    salvaged,       // a damaged file, translated with --salvage as far as it is whole
    nothing_whole,  // a damaged file of which --salvage found nothing whole, told already
    refused,        // no ZEM file: nothing of it translated
};

// Everything after the input and the trace log are open: the first chunk,
// its check and the walk, on the translation's walk, which is this
// thread's. A file that is no ZEM file is not translated; nor is one
// damaged at its end, unless the settings ask for its salvage.
FileEnd translate_file(Translation& translation) {
    if (file_length() >= offset_limit) {
        write_message(no_zem_file_message);
        return FileEnd::refused;
    }
    const ChunkHeader file_section = open_chunk(nullptr);
    const bool zem_file = file_section.identifier == ZEM_FILESECTION_TAG && is_sound_chunk(file_section) &&
                          file_section.end == file_length();
    FileEnd end = FileEnd::translated;
    if (zem_file && !translation.settings.salvage) {
        decode_file_section(file_section);
    } else if (zem_file) {
        // A whole file may hold damage inside: walked as a salvage, which
        // leaves a file without any as it is.
        if (!translate_salvaged_file(translation, file_section, FileDamage::none)) end = FileEnd::nothing_whole;
    } else if (const FileDamage damage = damage_of(file_section); damage == FileDamage::none) {
        write_message(no_zem_file_message);
        end = FileEnd::refused;
    } else if (translation.settings.salvage) {
        end = translate_salvaged_file(translation, file_section, damage) ? FileEnd::salvaged : FileEnd::nothing_whole;
    } else {
        write_message(no_zem_file_message);
        write_salvage_hint(translation.input, file_section);
        end = FileEnd::refused;
    }
    close_chunk(file_section);
    return end;
}

// How the walk of a run ended.
struct WalkEnd {
    bool limit_reached = false;  // "!! Output limit reached" for the scene text, told by the caller
    bool refused = false;        // "!! No Zem file", told already
    bool out_of_memory = false;  // "!! Out of memory", told already
    bool trace_cut = false;      // "!! Trace limit reached", told already
    bool salvaged = false;       // a damaged file translated as far as it is whole, told already
    bool incomplete = false;     // glTF: objects left out or not computed, told already
    bool damaged = false;        // damage inside the file, told already
    bool nothing_whole = false;  // "!! Salvage: nothing whole is left", told already
};

// What a run tells of an output that could not be written, `after` the
// reason if any. A reader that
// went away early (`zem_rd f | head -1`) is no fault of the run: it ends
// quietly, though still with status 1, since the output is not whole.
int report_write_failure(Translation& translation, const WriteFailure& failure, std::string_view name,
                         std::string_view after = {}) {
    if (!failure.failed) return 0;
    if (failure.error != EPIPE) {
        std::string message = "!! Cannot write " + std::string(name);
        if (failure.error != 0) message += std::string(" (") + std::strerror(failure.error) + ")";
        write_message(translation.messages, message + std::string(after) + "\n");
    }
    return 1;
}

// What the sink of the scene text counts toward: the walk's scene budget,
// or for POV-Ray 3.7 none, since its text is written at the end from the
// scene's records, which counted as they were held.
std::uint64_t* scene_budget(Translation& translation) {
    return translation.settings.target == SceneTarget::exact ? &translation.walk.scene_budget_left : no_budget;
}

// The held scene records written as text for 3.7 to `scene`, within what
// is left of the scene budget and what the records stood for, and `scene`
// closed; false if the text stopped at the budget.
bool write_pov37_text(SceneSink& scene, std::string& held, std::uint64_t budget) {
    bool whole = true;
    try {
        whole = write_pov37_scene(held, budget, [&scene](std::string_view text) { write_text(scene, text); });
    } catch (const OutputWriteFailed&) {
        // reported by the caller
    }
    held = std::string();
    scene.close();
    return whole;
}

// The walk of the open input, the trace open if the run writes one, its
// scene in the form `form` to `scene`; whether the scene's limit stopped it
// or the input was no ZEM file. The scene sink, the trace and the input are
// closed on return: whatever was written before the run stopped stays.
WalkEnd walk_input(Translation& translation, SceneSink& scene, SceneForm form) {
    WalkState& walk = translation.walk;
    const std::unique_ptr<SceneWriter> writer = make_scene_writer(form, scene);
    walk.scene = writer.get();
    WalkEnd end;
    try {
        const WalkScope scope(walk);
        const FileEnd file_end = translate_file(translation);
        end.refused = file_end == FileEnd::refused;
        end.salvaged = file_end == FileEnd::salvaged;
        end.nothing_whole = file_end == FileEnd::nothing_whole;
    } catch (const OutputLimitReached&) {
        end.limit_reached = true;
    } catch (const OutputWriteFailed&) {
        // reported by the caller, once both streams are closed
    }
    stop_walkers(translation);
    note_chunks_left_open(walk);
    scene.close();
    walk.scene = nullptr;
    close_trace(translation);
    close_input(translation);
    return end;
}

// The translation of its open input within its budgets, the trace open if
// the run writes one and the scene text going to `scene`, opened to count
// toward scene_budget; how it ended, told on standard error. Both sinks
// are closed on return. A lack of memory is thrown, from wherever it
// stopped.
WalkEnd run_translation(Translation& translation, SceneSink& scene, ObjCompanions& companions) {
    WalkState& walk = translation.walk;
    walk.scene_budget_left = scene_budget_of(translation);
    walk.trace_budget_left = trace_budget_of(translation);
    walk.damage.clear();
    WalkEnd end;
    if (translation.settings.target == SceneTarget::exact) {
        end = walk_input(translation, scene, SceneForm::text);
    } else {
        // The walk writes the scene's tree, held whole until it is done,
        // and then its text for 3.7 or its meshes.
        std::string held;
        std::uint64_t held_text = 0;
        {
            StringSceneSink held_records;
            held_records.open(&held, &walk.scene_budget_left);
            held_records.capture_limit = held_scene_limit_for(translation.input.length);
            // Room reserved at once, so that the records of a real scene are
            // not copied, and held twice, as they outgrow it: pages not yet
            // written take no memory.
            const std::uint64_t room = least_held_room + held_room_per_input_byte * translation.input.length;
            held.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(held_records.capture_limit, room)));
            end = walk_input(translation, held_records, SceneForm::tree);
            held_text = held_records.counted;
            if (translation.kept_scene_tree != nullptr) {
                *translation.kept_scene_tree = held;
                translation.kept_scene_tree_text = held_text;
            }
        }  // its buffer given back before the text takes one
        // A file that is no ZEM file has no scene, not even its version line.
        const std::uint64_t budget = walk.scene_budget_left + held_text;
        if (end.refused) {
            scene.close();
        } else if (translation.settings.target == SceneTarget::gltf) {
            const GltfEnd gltf = write_gltf_scene(translation, scene, held, budget);
            end.limit_reached = end.limit_reached || gltf.limit_reached;
            end.incomplete = gltf.incomplete;
        } else if (translation.settings.target == SceneTarget::obj || translation.settings.target == SceneTarget::stl) {
            const GltfEnd meshes = translation.settings.target == SceneTarget::obj
                                       ? write_obj_scene(translation, scene, held, budget, companions)
                                       : write_stl_scene(translation, scene, held, budget);
            end.limit_reached = end.limit_reached || meshes.limit_reached;
            end.incomplete = meshes.incomplete;
        } else if (!write_pov37_text(scene, held, budget)) {
            end.limit_reached = true;
        }
    }
    if (end.limit_reached) write_message(translation.messages, "!! Output limit reached\n");
    end.damaged = write_damage_report(translation.messages, walk.damage, translation.settings.salvage);
    walk.damage.clear();
    translation.damaged = end.damaged;
    end.trace_cut = translation.trace_limit_reached;
    return end;
}

bool standard_output_is_terminal() {
#if __has_include(<unistd.h>)
    return isatty(STDOUT_FILENO) != 0;
#else
    return false;
#endif
}

// A scene text cut short, or none at all for a file that is no ZEM file,
// is no whole scene text.
bool scene_is_whole(const WalkEnd& end) { return !end.limit_reached && !end.refused && !end.out_of_memory; }

// The status of a run that ended so: 1 unless the file was translated
// whole, its trace too as far as the run makes one, or salvaged (2).
int status_of(const WalkEnd& end) {
    if (!scene_is_whole(end) || end.trace_cut || end.nothing_whole) return 1;
    return end.salvaged || end.incomplete || end.damaged ? salvaged_status : 0;
}

// The status of a run of these two statuses: a failure (1) over a salvage
// (2), either over a whole translation (0).
int worse_status(int status, int other) {
    if (status == 1 || other == 1) return 1;
    return std::max(status, other);
}

// The usage error that the command line holds, after the banner; status 1.
// A missing file shows the usage; any other error its message and where
// to read more.
int report_usage_error(MessageSink& messages, const CommandLine& command) {
    using Action = CommandLine::Action;
    const std::string option = shown_text(command.unknown);
    switch (command.action) {
    case Action::unknown_option: write_message(messages, "Unknown option " + option + "\n"); break;
    case Action::missing_value: write_message(messages, "Option " + option + " needs a value\n"); break;
    case Action::conflict: write_message(messages, "Option " + option + " does not go with --out-dir\n"); break;
    case Action::several_files: write_message(messages, "Several files need --out-dir=DIR\n"); break;
    case Action::stdin_in_batch: write_message(messages, "Standard input (-) is no file for --out-dir\n"); break;
    case Action::bad_value:
        write_message(messages, "Option " + option + " takes a number above 0 and at most 1, not " +
                                    shown_text(command.value) + "\n");
        break;
    case Action::unknown_target:
        write_message(messages, "Unknown target " + shown_text(command.value) + ": --target takes " +
                                    std::string(target_names()) + "\n");
        break;
    default:
        write_message(messages, "No file specified\n");
        write_message(messages, usage_text());
        return 1;
    }
    write_message(messages, "Try 'zem_rd --help' for more information.\n");
    return 1;
}

// Ends a translation that ran out of memory in order: its workers, then the
// scene text and the trace as far as they got, then the input. Closing a
// sink to a string may run short once more; the sink is closed all the same.
void end_without_memory(Translation& translation, SceneSink& scene) {
    stop_walkers(translation);
    try {
        scene.close();
    } catch (const std::bad_alloc&) {}
    translation.walk.scene = nullptr;
    try {
        close_trace(translation);
    } catch (const std::bad_alloc&) {}
    close_input(translation);
}

// run_translation, and a lack of memory anywhere in it: on this thread, or
// on a thread of the sinks, which hands it to this one. (A worker of the
// parallel walk that runs short fails its run alone, and this thread walks
// the run again.) The run then ends where it stands, whatever was written
// stays, and "!! Out of memory", a constant, makes the status 1.
WalkEnd translate_open_input(Translation& translation, SceneSink& scene, ObjCompanions& companions) {
    try {
        return run_translation(translation, scene, companions);
    } catch (const std::bad_alloc&) {}
    // Past the handler, the exception's memory is given back.
    end_without_memory(translation, scene);
    write_message(translation.messages, out_of_memory_message);
    WalkEnd end;
    end.out_of_memory = true;
    return end;
}

}  // namespace

std::optional<unsigned> workers_asked() {
    const char* value = std::getenv(workers_variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    unsigned workers = 0;
    const char* const end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, workers);
    if (error != std::errc() || stop != end || workers > most_threads_of_a_kind) return std::nullopt;
    return workers;
}

TranslationSettings settings_of(const CommandLine& command) {
    TranslationSettings settings;
    settings.target = command.target;
    if (command.tolerance > 0) settings.tolerance = command.tolerance;
    settings.trace = !command.no_log;
    settings.salvage = command.salvage;
    settings.quiet = command.quiet;
    if (command.log != nullptr) settings.log_path = command.log;
    if (const std::optional<unsigned> workers = workers_asked()) settings.parallel_walk.walkers = *workers;
    return settings;
}

int translate_named_file(Translation& translation, const char* input, const OutputTargets& targets) {
    MessageSink& messages = translation.messages;
    const bool standard_input = std::string_view(input) == "-";
    const SceneTarget target = translation.settings.target;
    if (target == SceneTarget::obj && targets.scene == nullptr) {
        write_message(messages, "OBJ is two files, the .obj and its .mtl: use -o FILE or --out-dir=DIR\n");
        return 1;
    }
    const bool binary = target == SceneTarget::gltf || target == SceneTarget::stl;
    if (binary && targets.scene == nullptr && standard_output_is_terminal()) {
        write_message(messages,
                      std::string(target == SceneTarget::gltf ? "glTF" : "STL") + " is binary: use -o FILE\n");
        return 1;
    }
    if (!standard_input) {
        const std::string_view path = input;
        const std::size_t slash = path.rfind('/');
        translation.settings.input_folder =
            slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
    }
    switch (standard_input ? open_standard_input(translation) : open_input_file(translation, input)) {
    case InputOpened::read: break;
    case InputOpened::cannot_open:
        write_message(messages, (standard_input ? std::string("Cannot read standard input")
                                                : "Cannot open file " + shown_text(input)) +
                                    " (" + std::strerror(translation.input.error) + ")\n");
        return 1;
    case InputOpened::changed:
        // Bytes of no one version of the file: nothing of them is translated.
        write_message(messages, "!! The file changed while it was read\n");
        return 1;
    }
    const TakenFiles taken{translation.input.file, targets.inputs};
    OutputFile scene_file;
    if (targets.scene != nullptr) {
        const std::string refusal =
            open_output_file(scene_file, targets.scene, OutputKind::scene, targets.scene_named, taken, nullptr);
        if (!refusal.empty()) {
            write_message(messages, "Cannot open " + shown_text(targets.scene) + " (" + refusal + ")\n");
            close_input(translation);
            return 1;
        }
    }
    // An OBJ's MTL beside it, refused as the OBJ would be.
    CompanionFiles companion_files;
    ObjCompanions companions;
    if (target == SceneTarget::obj) {
        const std::string refusal = open_mtl(companion_files, targets.scene, scene_file, taken, companions);
        if (!refusal.empty()) {
            write_message(messages, refusal);
            close_input(translation);
            return 1;
        }
    }
    // Without its trace the run goes on, and fails at the end.
    OutputFile trace_file;
    StreamRecordSink trace;  // zem.log, or the --log file
    std::string trace_refused;
    if (translation.settings.trace) {
        const std::string path(trace_name(translation));
        const bool named = targets.trace_named && !translation.settings.log_path.empty();
        const OutputFile* const others[] = {targets.scene != nullptr ? &scene_file : nullptr,
                                            target == SceneTarget::obj ? &companion_files.mtl : nullptr};
        trace_refused = open_output_file(trace_file, path.c_str(), OutputKind::trace, named, taken, others);
        if (trace_refused.empty()) open_trace(translation, trace, trace_file.file);
    }
    if (!trace_refused.empty()) {
        write_message(messages, "Cannot open " + shown_text(trace_name(translation)) + " (" + trace_refused + ")\n");
    }
    StreamSceneSink scene;  // standard output, or the scene file
    scene.open(scene_file.file != nullptr ? scene_file.file : stdout, scene_budget(translation));
    const WalkEnd end = translate_open_input(translation, scene, companions);
    int status = status_of(end);
    if (!trace_refused.empty()) status = 1;
    const std::string scene_name = targets.scene != nullptr ? shown_text(targets.scene) : "standard output";
    const int scene_failed = report_write_failure(translation, scene.stream.failure, scene_name);
    status = worse_status(status, scene_failed);
    if (translation.settings.trace && trace_refused.empty()) {
        // A trace that could not be written leaves the file it would have
        // replaced as it was.
        const WriteFailure written = trace.stream.failure;
        const std::string name = shown_text(trace_name(translation));
        const std::string kept = trace_file.replaces ? ": " + name + " is left as it was" : std::string();
        status = worse_status(status, report_write_failure(translation, written, name, kept));
        const WriteFailure replaced = finish_output_file(trace_file, !written.failed);
        status = worse_status(status, report_write_failure(translation, replaced, name));
    }
    if (targets.scene != nullptr) {
        bool keep = scene_is_whole(end) && scene_failed == 0;
        if (target == SceneTarget::obj) {
            // The OBJ only with its MTL and pictures, each whole.
            const OutputFile* trace_output =
                translation.settings.trace && trace_refused.empty() ? &trace_file : nullptr;
            if (keep) {
                const int written =
                    write_companions(messages, companion_files, companions, taken, scene_file, trace_output);
                status = worse_status(status, written);
                keep = written == 0;
            }
            status = worse_status(status, finish_companions(messages, companion_files, keep));
        }
        const WriteFailure failure = finish_output_file(scene_file, keep);
        if (report_write_failure(translation, failure, scene_name) != 0) status = 1;
    }
    return status;
}

int run_zem_rd(int argc, const char* const* argv) {
    const CommandLine command = parse_command_line(argc, argv);
    if (command.action == CommandLine::Action::help || command.action == CommandLine::Action::version) {
        MessageSink out;
        out.open(stdout);
        if (command.action == CommandLine::Action::help) write_message(out, banner);
        write_message(out, command.action == CommandLine::Action::help ? help_text() : version_text());
        return out.failure.failed ? 1 : 0;
    }
    const TranslationSettings settings = settings_of(command);
    if (command.action == CommandLine::Action::translate && command.out_dir != nullptr) {
        MessageSink messages;
        messages.open(stderr);
        messages.quiet = settings.quiet;
        write_note(messages, banner);
        return run_batch(command, settings, messages);
    }
    Translation translation(settings);
    MessageSink& messages = translation.messages;
    messages.open(stderr);
    write_note(messages, banner);
    if (command.action != CommandLine::Action::translate) return report_usage_error(messages, command);
    OutputTargets targets;
    targets.scene = command.output;
    return translate_named_file(translation, command.files.front(), targets);
}

std::uint64_t held_scene_limit_for(std::uint64_t input_size) {
    constexpr std::uint64_t floor = std::uint64_t{64} << 20;
    constexpr std::uint64_t per_input_byte = 64;
    if (input_size > UINT64_MAX / per_input_byte) return UINT64_MAX;
    return std::max(floor, input_size * per_input_byte);
}

TranslationResult translate_bytes(std::span<const std::uint8_t> bytes, const TranslationSettings& settings) {
    TranslationResult result;
    Translation translation(settings);
    translation.messages.open(&result.messages);
    write_note(translation.messages, banner);
    open_input_bytes(translation, bytes);
    StringRecordSink trace;
    if (settings.trace) open_trace(translation, trace, &result.trace);
    StringSceneSink scene;
    scene.open(&result.scene, scene_budget(translation));
    translation.kept_scene_tree = &result.scene_tree;
    ObjCompanions companions;
    companions.mtl_name = "scene.mtl";
    companions.picture_prefix = "scene";
    result.status = status_of(translate_open_input(translation, scene, companions));
    result.mtl = std::move(companions.mtl);
    result.pictures = companions.pictures.size();
    result.trace_level = translation.walk.trace_level;
    result.scene_tree_text = translation.kept_scene_tree_text;
    return result;
}

TranslationResult translate_bytes(std::span<const std::uint8_t> bytes) {
    return translate_bytes(bytes, TranslationSettings{});
}

TranslationResult translate_bytes(std::span<const std::uint8_t> bytes, std::uint64_t scene_budget,
                                  std::uint64_t trace_budget) {
    TranslationSettings settings;
    settings.scene_budget = scene_budget;
    settings.trace_budget = trace_budget;
    return translate_bytes(bytes, settings);
}

TranslationResult translate_bytes_for_pov37(std::span<const std::uint8_t> bytes) {
    TranslationSettings settings;
    settings.target = SceneTarget::pov37;
    return translate_bytes(bytes, settings);
}

TranslationResult translate_bytes_for_pov37(std::span<const std::uint8_t> bytes, std::uint64_t scene_budget,
                                            std::uint64_t trace_budget) {
    TranslationSettings settings;
    settings.target = SceneTarget::pov37;
    settings.scene_budget = scene_budget;
    settings.trace_budget = trace_budget;
    return translate_bytes(bytes, settings);
}

}  // namespace zem
