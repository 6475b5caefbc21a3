#include "driver/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "walk/input.h"
#include "walk/trace.h"
#include "walk/readers.h"
#include "walk/translation.h"
#include "driver/options.h"
#include "decoders/materials/material_section.h"
#include "decoders/objects/object_section.h"
#include "emit/emit.h"
#include "output/numbers.h"
#include "emit/pov37.h"
#include "output/sink.h"
#include "decoders/scene/camera.h"
#include "decoders/scene/environment.h"
#include "decoders/scene/global_settings.h"

namespace zem {

// The format's Doubles are IEEE 754 binary64, read straight into a double.
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559, "ZEM - P_DOUBLE requires 8 Bytes");

namespace {

constexpr std::string_view banner = ">>Sample ZEM File reader by Marvek<<\n";
constexpr std::uint64_t largest_zem_file = std::uint64_t{1} << 32;  // exclusive: offsets are 32 bits
// The room reserved for the records of a scene for POV-Ray 3.7: a few
// times the input, which real scenes stay within; what outgrows it is
// copied into twice the room.
constexpr std::uint64_t held_room_per_input_byte = 4;
constexpr std::uint64_t least_held_room = std::uint64_t{64} << 10;

void write_version_message(std::string_view label, Word version) {
    LineBuffer line;
    line.add(label);
    line.add_hex(version, 4);
    line.add_char('\n');
    write_message(line.view());
}

// Everything after the input and the trace log are open: the first chunk,
// its check and the walk, on this thread's walk.
void translate_file() {
    if (file_length() >= largest_zem_file) {
        write_message("!! No Zem file\n");
        return;
    }
    const ChunkHeader file_section = open_chunk(nullptr);
    if (file_section.identifier == ZEM_FILESECTION_TAG && is_sound_chunk(file_section) &&
        file_section.end == file_length()) {
        write_version_message("Zem File version: ", read_word());
        walk_file_section(file_section);
    } else {
        write_message("!! No Zem file\n");
    }
    close_chunk(file_section);
}

// What a run tells of an output that could not be written. A reader that
// went away early (`zem_rd f | head -1`) is no fault of the run: it ends
// quietly, though still with status 1, since the output is not whole.
int report_write_failure(Translation& translation, const OutputSink& sink, std::string_view name) {
    if (!sink.write_failed) return 0;
    if (sink.write_error != EPIPE) {
        std::string message = "!! Cannot write " + std::string(name);
        if (sink.write_error != 0) message += std::string(" (") + std::strerror(sink.write_error) + ")";
        write_message(translation.messages, message + "\n");
    }
    return 1;
}

// Where the scene text goes: a C stream or a string, as it is made or, for
// POV-Ray 3.7, held whole and rewritten at the end.
struct SceneTarget {
    std::FILE* file = nullptr;
    std::string* capture = nullptr;
};

void open_scene_sink(OutputSink& scene, const SceneTarget& target, std::uint64_t* budget) {
    if (target.file != nullptr) {
        open_sink(scene, target.file, budget);
    } else {
        open_sink(scene, target.capture, budget);
    }
}

// The held scene records written as text for 3.7, to where scene text
// goes, within what is left of the budget and what the records stood for;
// false if the text stopped at the budget.
bool write_pov37_text(OutputSink& scene, std::string& held, std::uint64_t budget, const SceneTarget& target) {
    open_scene_sink(scene, target, no_budget);
    bool whole = true;
    try {
        whole = write_pov37_scene(held, budget, [&scene](std::string_view text) { write_text(scene, text); });
    } catch (const OutputWriteFailed&) {
        // reported by the caller
    }
    held = std::string();
    close_sink(scene);
    return whole;
}

// The translation of its open input within its output budget; the status
// of the run.
int translate_open_input(Translation& translation, const SceneTarget& target) {
    WalkState& walk = translation.walk;
    walk.budget_left = output_budget_of(translation);
    std::string held;
    if (translation.settings.pov37) {
        open_sink(walk.scene, &held, &walk.budget_left);
        walk.scene.capture_limit = held_scene_limit_for(translation.input.length);
        walk.scene.holds_records = true;
        // Room reserved at once, so that the records of a real scene are not
        // copied, and held twice, as they outgrow it: pages not yet written
        // take no memory.
        const std::uint64_t room = least_held_room + held_room_per_input_byte * translation.input.length;
        held.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(walk.scene.capture_limit, room)));
    } else {
        open_scene_sink(walk.scene, target, &walk.budget_left);
    }
    bool limit_reached = false;
    try {
        const WalkScope scope(walk);
        translate_file();
    } catch (const OutputLimitReached&) {
        limit_reached = true;
    } catch (const OutputWriteFailed&) {
        // reported below, once both streams are closed
    }
    stop_walkers(translation);
    // Whatever was written before the run stopped stays.
    close_sink(walk.scene);
    const std::uint64_t held_text = walk.scene.counted;
    close_trace(translation);
    close_input(translation);
    if (translation.settings.pov37 && !write_pov37_text(walk.scene, held, walk.budget_left + held_text, target))
        limit_reached = true;
    int status = limit_reached ? 1 : 0;
    if (limit_reached) write_message(translation.messages, "!! Output limit reached\n");
    status |= report_write_failure(translation, walk.scene, "standard output");
    status |= report_write_failure(translation, walk.trace, "zem.log");
    close_sink(translation.messages);
    return status;
}

}  // namespace

int run_zem_rd(int argc, const char* const* argv) {
    const CommandLine command = parse_command_line(argc, argv);
    if (command.action == CommandLine::Action::help || command.action == CommandLine::Action::version) {
        OutputSink out;
        open_sink(out, stdout, no_budget);
        if (command.action == CommandLine::Action::help) write_text(out, banner);
        write_text(out, command.action == CommandLine::Action::help ? help_text() : version_text());
        close_sink(out);
        return out.write_failed ? 1 : 0;
    }
    TranslationSettings settings;
    settings.pov37 = command.pov37;
    Translation translation(settings);
    OutputSink& messages = translation.messages;
    open_sink(messages, stderr, no_budget);
    write_message(messages, banner);
    if (command.action != CommandLine::Action::translate) {
        if (command.action == CommandLine::Action::unknown_option) {
            write_message(messages, "Unknown option " + std::string(command.unknown) + "\n");
        } else {
            write_message(messages, "No file specified\n");
        }
        write_message(messages, usage_text());
        return 1;
    }
    if (!open_input_file(translation, command.file)) {
        write_message(messages, "Cannot open file " + std::string(command.file) + "\n");
        return 1;
    }
    if (!open_trace(translation)) {
        write_message(messages, "Cannot open dbg.log\n");
        return 1;
    }
    return translate_open_input(translation, SceneTarget{stdout, nullptr});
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
    open_sink(translation.messages, &result.messages, no_budget);
    write_message(translation.messages, banner);
    open_input_bytes(translation, bytes);
    open_trace(translation, &result.trace);
    result.status = translate_open_input(translation, SceneTarget{nullptr, &result.scene});
    result.trace_level = translation.walk.trace_level;
    return result;
}

TranslationResult translate_bytes(std::span<const std::uint8_t> bytes) { return translate_bytes(bytes, TranslationSettings{}); }

TranslationResult translate_bytes(std::span<const std::uint8_t> bytes, std::uint64_t output_budget) {
    TranslationSettings settings;
    settings.output_budget = output_budget;
    return translate_bytes(bytes, settings);
}

TranslationResult translate_bytes_for_pov37(std::span<const std::uint8_t> bytes) {
    TranslationSettings settings;
    settings.pov37 = true;
    return translate_bytes(bytes, settings);
}

TranslationResult translate_bytes_for_pov37(std::span<const std::uint8_t> bytes, std::uint64_t output_budget) {
    TranslationSettings settings;
    settings.pov37 = true;
    settings.output_budget = output_budget;
    return translate_bytes(bytes, settings);
}

void walk_file_section(const ChunkHeader& file_section) {
    walk_children(file_section, [](const ChunkHeader& child) {
        switch (child.identifier) {
        case ZEM_POVRAYSECTION_TAG:
            write_version_message("Povray Section version: ", read_word());
            emit_comment(read_string());
            walk_povray_section(child);
            break;
        case ZEM_MODELLERSECTION_TAG: {
            write_version_message("Modeller Section version: ", read_word());
            const String name = read_string();
            write_message("Modeller Name: " + std::string(name.view()) + "\n");
            break;
        }
        default: break;
        }
    });
}

void walk_povray_section(const ChunkHeader& povray_section) {
    walk_children(povray_section, [](const ChunkHeader& section) {
        switch (section.identifier) {
        case ZEM_GLOBALSECTION_TAG:
            emit_section_title(SceneSection::global);
            open_block(kw_global_settings);
            decode_global_settings(section);
            close_block();
            break;
        case ZEM_ENVIRONMENTSECTION_TAG:
            emit_section_title(SceneSection::environment);
            decode_environment_section(section);
            break;
        case ZEM_CAMERASECTION_TAG:
            emit_section_title(SceneSection::camera);
            decode_camera_section(section);
            break;
        case ZEM_MATERIALSECTION_TAG:
            emit_section_title(SceneSection::material);
            decode_material_section(section);
            break;
        case ZEM_OBJECTSECTION_TAG:
            emit_section_title(SceneSection::object);
            decode_object_section(section);
            break;
        default: break;
        }
    });
}

}  // namespace zem
