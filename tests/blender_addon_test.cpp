// The Blender add-on (tools/blender/io_import_zem.py) as a user has it: the
// real Blender, headless, installs and enables it in a fresh user folder of
// its own and imports through File > Import > ZEM's operator. What it
// imports must be what Blender makes of the .glb that zem_rd writes for the
// same file and options, and what zem_rd says must reach Blender's reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/glb.h"
#include "support/text_compare.h"

namespace {

using json = nlohmann::json;
using Lines = std::vector<std::string>;
using zem_test::shell_quoted;

const std::string source_dir = ZEM_SOURCE_DIR;
const std::string addon = source_dir + "/tools/blender/io_import_zem.py";
const std::string zem_rd = ZEM_RD_PATH;
// A PATH that finds Blender and the shell's tools but no zem_rd.
const std::string plain_path = "/usr/bin:/bin";

std::string example_path(const std::string& name) { return std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + name; }

#define REQUIRE_BLENDER()                                                                          \
    if (!zem_test::blender_installed()) {                                                          \
        if (zem_test::running_in_ci()) FAIL() << "Blender is missing; tools/setup installs it";    \
        GTEST_SKIP() << "Blender is missing (tools/setup, or Debian's blender and python3-numpy)"; \
    }

struct AddonCase {
    std::string file;               // the .zem, a path
    std::string preference;         // the add-on's zem_rd preference
    std::string path = plain_path;  // PATH in Blender's environment
    bool beside = false;            // a copy of zem_rd beside the installed add-on
    json tolerance = nullptr;       // the dialog's tolerance, or the default
    bool salvage = false;
};

// One import: the operator's outcome and the scene after it (the summary of
// tools/gltf/blender_import.py), and the operator's reports by kind.
struct AddonRun {
    json outcome;
    Lines info, warnings, errors;
    Lines left;       // what the run left in its TMPDIR
    std::string log;  // Blender's whole output, for a failure's message
};

// Installs and enables the add-on in fresh user folders under `dir` and runs
// its import once, in a Blender of its own.
AddonRun import_with_addon(const zem_test::TempDir& dir, const AddonCase& c, const std::string& tag) {
    const std::string config = dir.file(tag + "-config"), scripts = dir.file(tag + "-scripts");
    const std::string temporary = dir.file(tag + "-tmp");
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(scripts + "/addons");
    if (c.beside) std::filesystem::copy_file(zem_rd, scripts + "/addons/zem_rd");
    const json settings = {
        {"file", c.file}, {"zem_rd", c.preference}, {"tolerance", c.tolerance}, {"salvage", c.salvage}};
    std::ofstream(dir.file(tag + ".json")) << settings.dump();
    const zem_test::CliRun run =
        zem_test::run_in(dir, "env TMPDIR=" + shell_quoted(temporary) + " BLENDER_USER_CONFIG=" + shell_quoted(config) +
                                  " BLENDER_USER_SCRIPTS=" + shell_quoted(scripts) + " PATH=" + shell_quoted(c.path) +
                                  " blender -b --factory-startup --python " +
                                  shell_quoted(source_dir + "/tests/support/blender_addon_import.py") + " -- " +
                                  shell_quoted(addon) + " " + shell_quoted(dir.file(tag + ".json")));
    AddonRun result;
    result.log = run.out + run.err;
    // The add-on's temporary folder (zem_import_*, in TMPDIR) is gone.
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        result.left.push_back(entry.path().filename().string());
    // Blender prints each report of an operator run from Python as "Kind:
    // text"; those after the marker are the import's.
    std::istringstream lines(run.out);
    bool begun = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "ZEM_ADDON_BEGIN") begun = true;
        const std::string prefix = "ZEM_ADDON_IMPORT ";
        if (line.compare(0, prefix.size(), prefix) == 0) result.outcome = json::parse(line.substr(prefix.size()));
        if (!begun) continue;
        for (auto [kind, list] : {std::pair{"Info: ", &result.info}, std::pair{"Warning: ", &result.warnings},
                                  std::pair{"Error: ", &result.errors}}) {
            const std::string k = kind;
            if (line.compare(0, k.size(), k) == 0) list->push_back(line.substr(k.size()));
        }
    }
    return result;
}

Lines lines_of(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What Blender's own importer makes of the .glb that zem_rd writes for the
// file with the options, and zem_rd's standard error.
struct Direct {
    json summary;
    int status = -1;
    Lines err;
};

Direct import_directly(const zem_test::TempDir& dir, const std::string& file, const std::vector<std::string>& options,
                       const std::string& tag) {
    std::vector<std::string> args = {"--target=gltf", "--no-log", "-o", tag + ".glb"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    const zem_test::CliRun run = zem_test::run_zem_rd(dir, args);
    Direct direct{nullptr, run.status, lines_of(run.err)};
    std::string log;
    const std::vector<json> imports = zem_test::import_in_blender(dir, {tag + ".glb"}, log);
    EXPECT_EQ(imports.size(), 1u) << log;
    if (imports.size() == 1) direct.summary = imports[0];
    return direct;
}

// The scene Blender holds, as the summary has it.
json scene_of(const json& summary) {
    json scene;
    for (const char* key : {"objects", "meshes", "materials", "cameras", "lights"})
        scene[key] = summary.value(key, json());
    return scene;
}

Lines names_of(const json& objects) {
    Lines names;
    for (const json& o : objects) names.push_back(o["name"]);
    return names;
}

// The files through the add-on with the dialog's options: the same scene as
// the .glb that zem_rd writes with those options, imported by Blender; its
// notes as information, its "!!" lines as warnings when it still wrote the
// file (status 2), the import said not whole.
TEST(BlenderAddon, ImportsWhatZemRdWrites) {
    REQUIRE_BLENDER();
    zem_test::TempDir dir;
    // The example cut short: a damaged file, which only --salvage reads.
    const std::string whole = zem_test::read_file(example_path("scene.zem"));
    const std::string cut = dir.file("cut.zem");
    std::ofstream(cut, std::ios::binary) << whole.substr(0, 1500);

    struct Row {
        std::string name;
        std::string file;
        std::vector<std::string> options;  // zem_rd's for the same import
        json tolerance;
        bool salvage;
        int status;
        std::size_t objects;
    };
    const std::vector<Row> rows = {
        {"scene", example_path("scene.zem"), {}, nullptr, false, 0, 9},
        {"scene finer", example_path("scene.zem"), {"--tolerance=0.001"}, 0.001, false, 0, 9},
        {"shapes", example_path("shapes.zem"), {}, nullptr, false, 0, 22},
        {"cut, salvaged", cut, {"--salvage"}, nullptr, true, 2, 7},  // Ring and Crate lost to the cut
    };
    json default_meshes;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.name);
        const Direct direct = import_directly(dir, row.file, row.options, "direct" + std::to_string(r));
        ASSERT_EQ(direct.status, row.status);
        const AddonRun run = import_with_addon(
            dir, {.file = row.file, .preference = zem_rd, .tolerance = row.tolerance, .salvage = row.salvage},
            "addon" + std::to_string(r));
        ASSERT_TRUE(run.outcome.is_object()) << run.log;
        EXPECT_EQ(run.outcome["result"], json::array({"FINISHED"})) << run.log;
        EXPECT_TRUE(run.outcome["exception"].is_null()) << run.outcome["exception"];
        EXPECT_EQ(scene_of(run.outcome), scene_of(direct.summary));
        EXPECT_EQ(run.outcome["objects"].size(), row.objects) << json(names_of(run.outcome["objects"])).dump();

        Lines notes, warnings;
        for (const std::string& line : direct.err) (line.compare(0, 2, "!!") == 0 ? warnings : notes).push_back(line);
        EXPECT_EQ(run.info, notes);
        if (row.status == 2) {
            warnings.push_back("Imported " + std::filesystem::path(row.file).filename().string() +
                               ", not whole: see the warnings above");
        }
        EXPECT_EQ(run.warnings, warnings);
        EXPECT_EQ(run.errors, Lines{});
        EXPECT_EQ(run.left, Lines{});
        if (r == 0) default_meshes = run.outcome["meshes"];
        // The tolerance reaches zem_rd: the finer meshes have more faces.
        if (row.name == "scene finer") {
            EXPECT_NE(run.outcome["meshes"], default_meshes);
        }
    }
}

// Where zem_rd fails, Blender says why as errors and imports nothing: a file
// that is no ZEM file, a damaged one without salvage, a zem_rd that is not
// there.
TEST(BlenderAddon, FailuresImportNothing) {
    REQUIRE_BLENDER();
    zem_test::TempDir dir;
    const std::string text = dir.file("notes.zem");
    std::ofstream(text) << "These are notes, not a scene.\n";
    const std::string cut = dir.file("cut.zem");
    std::ofstream(cut, std::ios::binary) << zem_test::read_file(example_path("scene.zem")).substr(0, 1500);
    const std::string missing = dir.file("no-such-folder/zem_rd");

    struct Row {
        std::string name;
        AddonCase c;
        Lines errors;
    };
    const std::vector<Row> rows = {
        {"no ZEM file",
         {.file = text, .preference = zem_rd},
         {"!! No Zem file", "zem_rd ended with status 1: nothing imported from notes.zem"}},
        {"damaged, no salvage",
         {.file = cut, .preference = zem_rd},
         {"!! No Zem file", "!! The file has 1500 bytes, its header says 1834: --salvage translates what is whole",
          "zem_rd ended with status 1: nothing imported from cut.zem"}},
        {"the preference names no program",
         {.file = example_path("scene.zem"), .preference = missing},
         {"zem_rd is not at " + missing + ": name it in the add-on's preferences"}},
        {"none on the PATH nor beside",
         {.file = example_path("scene.zem"), .preference = ""},
         {"zem_rd is not on the PATH nor beside the add-on: name it in the add-on's preferences"}},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.name);
        const AddonRun run = import_with_addon(dir, row.c, "case" + std::to_string(r));
        ASSERT_TRUE(run.outcome.is_object()) << run.log;
        EXPECT_TRUE(run.outcome["result"].is_null());
        // An operator that reports an error raises it in Python, every error line.
        std::string raised;
        for (const std::string& line : row.errors) raised += "Error: " + line + "\n";
        EXPECT_EQ(run.outcome["exception"], raised);
        EXPECT_EQ(run.errors, row.errors);
        EXPECT_EQ(run.warnings, Lines{});
        EXPECT_EQ(run.outcome["objects"], json::array());
        EXPECT_EQ(run.outcome["meshes"], json::array());
        EXPECT_EQ(run.left, Lines{});
    }
}

// The zem_rd the add-on runs: its preference first, else the one on the
// PATH, else one beside the add-on.
TEST(BlenderAddon, FindsZemRd) {
    REQUIRE_BLENDER();
    ASSERT_FALSE(std::filesystem::exists("/usr/bin/zem_rd") || std::filesystem::exists("/bin/zem_rd"))
        << "a zem_rd on " << plain_path << " would be found where this test puts none";
    zem_test::TempDir dir;
    const std::string scene = example_path("scene.zem");
    const std::string build_dir = std::filesystem::path(zem_rd).parent_path().string();
    const struct {
        std::string name;
        AddonCase c;
    } rows[] = {
        {"preference", {.file = scene, .preference = zem_rd}},
        {"PATH", {.file = scene, .preference = "", .path = build_dir + ":" + plain_path}},
        {"beside", {.file = scene, .preference = "", .beside = true}},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].name);
        const AddonRun run = import_with_addon(dir, rows[r].c, "find" + std::to_string(r));
        ASSERT_TRUE(run.outcome.is_object()) << run.log;
        EXPECT_EQ(run.outcome["result"], json::array({"FINISHED"})) << run.log;
        EXPECT_EQ(run.outcome["objects"].size(), 9u);
    }
}

// `cmake --install` puts the add-on where docs/blender.md says, as it is.
TEST(BlenderAddon, InstalledUnderShare) {
    zem_test::TempDir prefix;
    const zem_test::CliRun install = zem_test::run_in(
        prefix, shell_quoted(ZEM_CMAKE_COMMAND) + " --install " + shell_quoted(ZEM_BUILD_DIR) + " --prefix .");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(prefix.exists("share/zem_rd/blender/io_import_zem.py"));
    EXPECT_TRUE(zem_test::read_file(prefix.file("share/zem_rd/blender/io_import_zem.py")) ==
                zem_test::read_file(addon));
}

}  // namespace
