/*
 * Takes the records that the walk held to a scene model, the model to meshes in a target, and the
 * finished target to bytes in the scene sink. The mesh building stage is shared with the OBJ and
 * STL writers: its return value tells of a budget stop, while GltfEnd also gathers losses that
 * leave the output usable. For glTF the writing starts only once that stage has succeeded, so a
 * build stopped by the budget puts no byte in the sink, which is closed all the same.
 */
#include "driver/gltf_output.h"

#include <utility>

#include "emit/scene_tree.h"
#include "meshing/gltf_target.h"
#include "meshing/meshing.h"
#include "model/read_scene.h"

namespace zem {

namespace {

// "2 objects left out, of kinds not made into meshes yet: 1 julia_fractal, 1 text"
std::string left_out_line(const meshing::Report& report, std::string_view label) {
    std::uint64_t total = 0;
    std::string kinds;
    for (const auto& [kind, count] : report.left_out) {
        total += count;
        if (!kinds.empty()) kinds += ", ";
        kinds += std::to_string(count) + " " + kind;
    }
    return "!! " + std::string(label) + ": " + std::to_string(total) + (total == 1 ? " object" : " objects") +
           " left out, of kinds not made into meshes yet: " + kinds + "\n";
}

}  // namespace

bool build_scene_meshes(Translation& translation, std::string& held, meshing::Target& target, std::string_view label,
                        GltfEnd& end, bool minor_notes) {
    model::Scene model;
    {
        // The scope ends the tree before the string it was made from is emptied.
        const SceneTree tree(held);
        model = model::read_scene(tree);
    }
    // The caller's string is empty from here on, even if the build below stops early, so a held
    // scene can be built only once.
    held = std::string();  // the model holds what the tree said
    meshing::Options options;
    options.tolerance = translation.settings.tolerance;
    options.threads = translation.settings.mesh_threads;
    options.picture_folder = translation.settings.input_folder;
    meshing::Report report;
    try {
        report = meshing::build_meshes(std::move(model), options, target);
    } catch (const OutputLimitReached&) {
        // This return comes before the notes and the left-out kinds are told: the caller has
        // limit_reached alone to go by.
        end.limit_reached = true;
        return false;
    }
    const std::string prefix = std::string(label) + ": ";
    for (const meshing::Note& note : report.notes) {
        // The names in it come from the file: shown as a terminal may show them.
        const std::string line = prefix + shown_text(note.line) + "\n";
        // A note that changes the scene is told whatever minor_notes says; the flag silences only
        // the others.
        if (note.changes_scene) {
            write_message(translation.messages, "!! " + line);
        } else if (minor_notes) {
            write_note(translation.messages, line);
        }
        end.incomplete = end.incomplete || note.changes_scene;
    }
    if (!report.left_out.empty()) {
        write_message(translation.messages, left_out_line(report, label));
        end.incomplete = true;
    }
    return true;
}

// The target pushes its bytes in pieces through the function it is given. A failed write ends the
// pushing but still reaches the close below; other exceptions pass through to the caller.
void write_target(const std::function<void(const std::function<void(std::string_view)>&)>& write, SceneSink& scene) {
    try {
        write([&scene](std::string_view bytes) { write_text(scene, bytes); });
    } catch (const OutputWriteFailed&) {
        // reported by the caller
    }
    scene.close();
}

GltfEnd write_gltf_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget) {
    GltfEnd end;
    meshing::GltfTarget target(budget);
    if (!build_scene_meshes(translation, held, target, "glTF", end)) {
        scene.close();
        return end;
    }
    // Refused meshes are told as one count, refused views by a line each. Both mark the result
    // incomplete, yet the rest is still written.
    if (target.refused_meshes() > 0) {
        write_message(translation.messages, "!! glTF: " + std::to_string(target.refused_meshes()) +
                                                " mesh(es) held values that glTF cannot hold, and were left out\n");
        end.incomplete = true;
    }
    for (const std::string& view : target.refused_views()) {
        write_message(translation.messages, "!! glTF: " + shown_text(view) +
                                                " has a place or a strength that glTF cannot hold, and was left out\n");
        end.incomplete = true;
    }
    write_target([&target](const auto& write) { target.write(write); }, scene);
    return end;
}

}  // namespace zem
