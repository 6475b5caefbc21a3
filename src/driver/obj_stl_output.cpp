/*
 * Writes a held scene as OBJ text with an MTL and PNG pictures, or as binary STL, both on top of
 * build_scene_meshes. The OBJ way has a fixed order: open_mtl settles the names that the OBJ text
 * refers to, write_obj_scene writes that text and collects the MTL and pictures, write_companions
 * puts these in their files, and finish_companions keeps or removes them. ObjCompanions carries
 * names and contents between the steps, CompanionFiles the files themselves. STL has no companions
 * and needs one call.
 */
#include "driver/obj_stl_output.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#if __has_include(<sys/stat.h>)
#include <sys/stat.h>
#define ZEM_HAS_STAT 1
#endif

#include "meshing/obj_target.h"
#include "meshing/stl_target.h"

namespace zem {

namespace {

// "!! OBJ: 2 mesh(es) held points that OBJ cannot hold, and were left out"
void report_refused(Translation& translation, std::uint64_t refused, std::string_view label, GltfEnd& end) {
    // Callers ask after each successful build, so a count of zero must leave the messages and
    // end.incomplete untouched.
    if (refused == 0) return;
    write_message(translation.messages, "!! " + std::string(label) + ": " + std::to_string(refused) +
                                            " mesh(es) held points that " + std::string(label) +
                                            " cannot hold, and were left out\n");
    end.incomplete = true;
}

// The open surfaces an STL leaves out, in one line: "STL: 2 open surfaces
// left out, as STL holds closed solids: "disc", "plane"".
std::string open_surfaces_line(const std::vector<std::string>& names) {
    // The count covers all names but the list stops at eight: ten surfaces give "10 open
    // surfaces", eight quoted names and ", ...", while exactly eight end without the dots.
    constexpr std::size_t most_named = 8;
    std::string line = "STL: " + std::to_string(names.size()) +
                       (names.size() == 1 ? " open surface" : " open surfaces") +
                       " left out, as STL holds closed solids:";
    for (std::size_t at = 0; at < names.size() && at < most_named; ++at) {
        line += (at == 0 ? " \"" : ", \"") + shown_text(names[at]) + "\"";
    }
    if (names.size() > most_named) line += ", ...";
    return line + "\n";
}

// The bytes written to an opened output's stream, which is closed; the
// failure's errno, or 0.
int write_whole(OutputFile& out, std::string_view bytes) {
    // The first failure is the one returned, but flush and close run regardless. They are checked
    // too, since buffered bytes may reach the disk only then. EIO stands in for an errno of 0, so
    // that a failure cannot look like success.
    int error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) error = errno != 0 ? errno : EIO;
    if (std::fflush(out.file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (std::fclose(out.file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    // finish_companions takes a null stream as written and closed; a pointer left here would be
    // closed twice.
    out.file = nullptr;
    return error;
}

int report_failure(MessageSink& messages, const std::string& name, int error) {
    write_message(messages, "!! Cannot write " + shown_text(name) + " (" + std::strerror(error) + ")\n");
    return 1;
}

// "out/a.obj" gives "a.obj"; a path without a slash is returned whole.
std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string open_mtl(CompanionFiles& files, const char* obj_path, const OutputFile& obj, const TakenFiles& taken,
                     ObjCompanions& names) {
    const std::string_view path = obj_path;
    bool regular = !obj.to_standard_output;
#ifdef ZEM_HAS_STAT
    // stat follows symbolic links, so a link to a device counts as the device. A path that does
    // not exist yet fails the call and stays regular, as the file is still to be made.
    struct stat status {};
    if (regular && stat(obj_path, &status) == 0 && !S_ISREG(status.st_mode)) regular = false;
#endif
    if (!regular) {
        return "Cannot write OBJ to " + shown_text(path) + ": its .mtl goes beside it, and -o names no regular file\n";
    }
    constexpr std::string_view extension = ".obj";
    std::string_view stem = path;
    // The last part of the path must be longer than the extension as well: "out/.obj" keeps its
    // whole name and gets "out/.obj.mtl", not a nameless "out/.mtl".
    if (stem.size() > extension.size() && base_name(stem).size() > extension.size()) {
        const std::string_view end = stem.substr(stem.size() - extension.size());
        // Case is ignored, so "a.OBJ" has the stem "a". The cast is needed because tolower is
        // undefined for negative char values.
        const bool is_obj = std::equal(end.begin(), end.end(), extension.begin(),
                                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        if (is_obj) stem.remove_suffix(extension.size());
    }
    // The stem keeps its directory, for opening files; the names for the OBJ text drop it, being
    // relative to the OBJ. "out/a.obj" opens "out/a.mtl" but refers to "a.mtl".
    files.stem = std::string(stem);
    names.picture_prefix = std::string(base_name(stem));
    names.mtl_name = names.picture_prefix + ".mtl";
    const std::string mtl_path = files.stem + ".mtl";
    const OutputFile* const others[] = {&obj};
    const std::string refusal = open_output_file(files.mtl, mtl_path.c_str(), OutputKind::scene, false, taken, others);
    if (refusal.empty()) return {};
    return "Cannot open " + shown_text(mtl_path) + " (" + refusal + ")\n";
}

int write_companions(MessageSink& messages, CompanionFiles& files, const ObjCompanions& made, const TakenFiles& taken,
                     const OutputFile& obj, const OutputFile* trace) {
    // The MTL was opened by open_mtl, but the pictures are opened below, as their number is known
    // only after meshing. The first failure returns at once and leaves the files so far in `files`
    // for finish_companions.
    if (const int error = write_whole(files.mtl, made.mtl); error != 0) {
        return report_failure(messages, files.mtl.shown_name, error);
    }
    std::vector<const OutputFile*> others{&obj, trace, &files.mtl};
    for (std::size_t n = 0; n < made.pictures.size(); ++n) {
        // Numbers start at 1 and follow the order of made.pictures: with the stem "out/a" the
        // first is "out/a-1.png".
        const std::string path = files.stem + "-" + std::to_string(n + 1) + ".png";
        // Held by pointer so that each OutputFile keeps its address while the vector grows:
        // `others` points at the earlier ones, which later pictures must not overwrite.
        files.pictures.push_back(std::make_unique<OutputFile>());
        OutputFile& picture = *files.pictures.back();
        const std::string refusal = open_output_file(picture, path.c_str(), OutputKind::scene, false, taken, others);
        if (!refusal.empty()) {
            write_message(messages, "Cannot open " + shown_text(path) + " (" + refusal + ")\n");
            return 1;
        }
        const std::vector<std::byte>& png = made.pictures[n]->png;
        const int error = write_whole(picture, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        if (error != 0) return report_failure(messages, path, error);
        others.push_back(&picture);
    }
    return 0;
}

int finish_companions(MessageSink& messages, CompanionFiles& files, bool keep) {
    int status = 0;
    // `keep` is captured by reference: a file still open here was never written, and turns it off
    // for itself and those finished after it. With the MTL first, an unwritten MTL keeps every
    // picture from replacing its target.
    const auto finish = [&](OutputFile& out) {
        if (out.file != nullptr) {
            std::fclose(out.file);  // not written: the run stopped before
            out.file = nullptr;
            keep = false;
        }
        const WriteFailure failure = finish_output_file(out, keep);
        // A failure does not stop the loop, so the remaining files are still finished, and a later
        // success does not reset the status.
        if (failure.failed) status = report_failure(messages, out.shown_name, failure.error);
    };
    finish(files.mtl);
    for (const std::unique_ptr<OutputFile>& picture : files.pictures) finish(*picture);
    return status;
}

GltfEnd write_obj_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget,
                        ObjCompanions& companions) {
    GltfEnd end;
    try {
        // Unlike the other two targets, this one sends its text to the sink itself, so it is made
        // inside the try. A limit met while building comes back as false; the catch below is for
        // one met outside that call. The companions get their contents only after a complete
        // build.
        meshing::ObjTarget target(companions.mtl_name, companions.picture_prefix, budget,
                                  [&scene](std::string_view text) { write_text(scene, text); });
        if (build_scene_meshes(translation, held, target, "OBJ", end)) {
            target.finish();
            report_refused(translation, target.refused_meshes(), "OBJ", end);
            companions.mtl = target.mtl();
            companions.pictures = target.pictures();
        }
    } catch (const OutputLimitReached&) {
        end.limit_reached = true;  // in the header, of a budget smaller than it
    } catch (const OutputWriteFailed&) {
        // reported by the caller
    }
    scene.close();
    return end;
}

GltfEnd write_stl_scene(Translation& translation, SceneSink& scene, std::string& held, std::uint64_t budget) {
    GltfEnd end;
    meshing::StlTarget target(budget);
    if (!build_scene_meshes(translation, held, target, "STL", end, false)) {
        scene.close();
        return end;
    }
    // Open surfaces get a plain note and leave end.incomplete alone, whereas refused meshes set
    // it.
    if (!target.open_surfaces().empty()) write_note(translation.messages, open_surfaces_line(target.open_surfaces()));
    report_refused(translation, target.refused_meshes(), "STL", end);
    write_target([&target](const auto& write) { target.write(write); }, scene);
    return end;
}

}  // namespace zem
