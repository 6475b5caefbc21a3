// docs/viewer.html, the page that shows a .glb in the browser: the
// model-viewer build it carries is the locked npm package's, and in
// Debian's Chromium (headless, driven by tools/viewer/check.js) the page
// shows zem_rd's .glb of the scene example from a static server, from a
// file chosen and from a file dropped on a file:// page (and the other
// examples chosen), with no console error and no request outside its own
// origin, and opens nothing else.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli.h"
#include "support/text_compare.h"

namespace {

using json = nlohmann::json;
using zem_test::shell_quoted;
namespace fs = std::filesystem;

const std::string source_dir = ZEM_SOURCE_DIR;
const std::string viewer_tools = source_dir + "/tools/viewer";
const std::string modules = viewer_tools + "/node_modules";

#define REQUIRE_TOOL(installed, what)                                                            \
    if (!(installed)) {                                                                          \
        if (zem_test::running_in_ci()) FAIL() << what << " is missing; tools/setup installs it"; \
        GTEST_SKIP() << what << " is missing (tools/setup installs it)";                         \
    }

bool viewer_tools_installed() { return fs::exists(modules + "/.zem-installed-lock.json"); }
bool chromium_installed() {
    return std::system("command -v node >/dev/null 2>&1") == 0 && fs::exists("/usr/bin/chromium");
}

// The bundle in docs/viewer/ and its licences are the installed package's
// files byte for byte, and the installed package is the lock file's: a
// change of version goes through tools/viewer/update, not by hand.
TEST(Viewer, VendoredBuildIsTheLockedPackages) {
    REQUIRE_TOOL(viewer_tools_installed(), "tools/viewer/node_modules");
    const json lock = json::parse(zem_test::read_file(viewer_tools + "/package-lock.json"));
    const json wanted = json::parse(zem_test::read_file(viewer_tools + "/package.json"))["dependencies"];
    for (const char* package : {"@google/model-viewer", "three", "lit"}) {
        SCOPED_TRACE(package);
        const std::string key = std::string("node_modules/") + package;
        ASSERT_TRUE(lock["packages"].contains(key));
        const json installed = json::parse(zem_test::read_file(modules + "/" + package + "/package.json"));
        EXPECT_EQ(installed["version"], lock["packages"][key]["version"]);
    }
    EXPECT_EQ(lock["packages"]["node_modules/@google/model-viewer"]["version"], wanted["@google/model-viewer"]);

    const struct {
        const char* vendored;
        std::string installed;
    } copies[] = {
        {"model-viewer-umd.min.js", modules + "/@google/model-viewer/dist/model-viewer-umd.min.js"},
        {"LICENSE", modules + "/@google/model-viewer/LICENSE"},
        {"LICENSE.three", modules + "/three/LICENSE"},
        {"LICENSE.lit", modules + "/lit/LICENSE"},
    };
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.vendored);
        const std::string vendored = zem_test::read_file(source_dir + "/docs/viewer/" + copy.vendored);
        EXPECT_GT(vendored.size(), 0u);
        EXPECT_TRUE(vendored == zem_test::read_file(copy.installed)) << "run tools/viewer/update";
    }
    // The page loads that bundle, as a classic script (no module script
    // runs from a file:// page), and no other script file.
    const std::string page = zem_test::read_file(source_dir + "/docs/viewer.html");
    EXPECT_NE(page.find(R"(<script src="viewer/model-viewer-umd.min.js"></script>)"), std::string::npos);
    std::size_t scripts = 0;
    for (std::size_t at = page.find("<script src="); at != std::string::npos; at = page.find("<script src=", at + 1))
        ++scripts;
    EXPECT_EQ(scripts, 1u);
    EXPECT_EQ(page.find("type=\"module\""), std::string::npos);
}

// `cmake --install` puts the page beside the other docs with the build it
// loads, at the path it loads it by.
TEST(Viewer, InstalledWithTheDocs) {
    zem_test::TempDir prefix;
    const zem_test::CliRun install = zem_test::run_in(
        prefix, shell_quoted(ZEM_CMAKE_COMMAND) + " --install " + shell_quoted(ZEM_BUILD_DIR) + " --prefix .");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file : {"viewer.html", "viewer/model-viewer-umd.min.js", "viewer/LICENSE", "viewer/LICENSE.three",
                             "viewer/LICENSE.lit"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(prefix.exists(std::string("share/doc/zem-rd/docs/") + file));
        EXPECT_TRUE(zem_test::read_file(prefix.file(std::string("share/doc/zem-rd/docs/") + file)) ==
                    zem_test::read_file(source_dir + "/docs/" + file));
    }
}

std::vector<json> json_lines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(json::parse(line));
    return lines;
}

// The page as installed or served, in site/ of `dir`: viewer.html beside
// viewer/ and the .glb files that zem_rd writes of the examples.
void lay_out_site(const zem_test::TempDir& dir) {
    fs::create_directories(dir.file("site"));
    fs::copy_file(source_dir + "/docs/viewer.html", dir.file("site/viewer.html"));
    fs::copy(source_dir + "/docs/viewer", dir.file("site/viewer"), fs::copy_options::recursive);
    for (const char* example : {"scene", "materials", "shapes"}) {
        const zem_test::CliRun made =
            zem_test::run_zem_rd(dir, {"--target=gltf", "--no-log", "-o", std::string("site/") + example + ".glb",
                                       std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + example + ".zem"});
        ASSERT_LE(made.status, 2) << made.err;  // shapes leaves out kinds not made into meshes yet
    }
}

// tools/viewer/check.js over the ways, one result each.
std::vector<json> check_in_chromium(const zem_test::TempDir& dir, const std::vector<std::string>& ways) {
    std::string command = "node " + shell_quoted(viewer_tools + "/check.js") + " site shots";
    for (const std::string& way : ways) command += " " + shell_quoted(way);
    const zem_test::CliRun run = zem_test::run_in(dir, command);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<json> results = json_lines(run.out);
    EXPECT_EQ(results.size(), ways.size()) << run.out << run.err;
    return results;
}

// The model shown: model-viewer's own word that it is in and the page's,
// no console error, and a picture of shaded meshes, not a flat one, most of
// it the scene (the ground reaches the horizon).
void expect_shown(const json& result, const std::string& name) {
    EXPECT_TRUE(result["loaded"].get<bool>()) << result.dump();
    EXPECT_EQ(result["state"], "loaded");
    EXPECT_EQ(result["status"], name + ", seen from its camera: drag to orbit, scroll to zoom");
    EXPECT_EQ(result["console"], json::array());
    EXPECT_EQ(result["foreign"], json::array()) << "requests outside the page's origin";
    EXPECT_GT(result.value("colours", 0), 1000) << result.value("screenshot", "");
    EXPECT_GT(result.value("model", 0.0), 0.5) << result.value("screenshot", "");
}

// The scene served, chosen and dropped, and the other examples (image maps
// as blob pictures) chosen on a file:// page.
TEST(Viewer, ShowsTheExamplesInChromium) {
    REQUIRE_TOOL(viewer_tools_installed(), "tools/viewer/node_modules");
    REQUIRE_TOOL(chromium_installed(), "Chromium (/usr/bin/chromium) or node");
    zem_test::TempDir dir;
    lay_out_site(dir);
    if (HasFatalFailure()) return;
    const std::vector<json> results =
        check_in_chromium(dir, {"http=scene.glb", "file=site/scene.glb", "drop=site/scene.glb",
                                "file=site/materials.glb", "file=site/shapes.glb"});
    ASSERT_EQ(results.size(), 5u);
    for (std::size_t k = 0; k < results.size(); ++k) {
        const json& result = results[k];
        SCOPED_TRACE(result["way"].get<std::string>() + " " + result["name"].get<std::string>());
        expect_shown(result, result["name"]);
        if (k < 3) {
            // At the centre the red ball, whole: the camera is the file's,
            // and no near plane cuts the ball.
            const json& c = result["centre"];
            EXPECT_GT(c[0].get<int>(), 2 * std::max(c[1].get<int>(), c[2].get<int>())) << c << result["screenshot"];
            // The camera's field is the file's: 2 atan(tan(60/2) / (4/3)).
            EXPECT_NEAR(result["camera"]["fov"].get<double>(), 46.826, 0.01);
        }
    }
}

// What the page must not open: a file that is no .glb, and any address
// but a .glb of its own origin, which it refuses unread.
TEST(Viewer, OpensNothingElse) {
    REQUIRE_TOOL(viewer_tools_installed(), "tools/viewer/node_modules");
    REQUIRE_TOOL(chromium_installed(), "Chromium (/usr/bin/chromium) or node");
    zem_test::TempDir dir;
    lay_out_site(dir);
    if (HasFatalFailure()) return;
    const std::string scene = std::string(ZEM_EXAMPLES_BUILD_DIR) + "/scene.zem";
    const std::vector<std::string> refused = {
        "http://127.0.0.1:9/scene.glb",           "//127.0.0.1:9/scene.glb",        "javascript:alert(1)",
        "data:model/gltf-binary;base64,Z2xURg==", "viewer/model-viewer-umd.min.js", "../site/scene.glb%00.js"};
    std::vector<std::string> ways = {"file=" + scene, "http=no-such.glb"};
    for (const std::string& name : refused) ways.push_back("http=" + name);
    const std::vector<json> results = check_in_chromium(dir, ways);
    ASSERT_EQ(results.size(), ways.size());
    for (const json& result : results) {
        const std::string name = result["name"];
        SCOPED_TRACE(result["way"].get<std::string>() + " " + name);
        EXPECT_FALSE(result["loaded"].get<bool>());
        EXPECT_EQ(result["state"], "error");
        EXPECT_EQ(result["foreign"], json::array()) << "requests outside the page's origin";
    }
    EXPECT_EQ(results[0]["status"], "scene.zem is no .glb file: it does not begin as binary glTF does");
    EXPECT_EQ(results[0]["console"], json::array());
    // Asked of the server, which has none: the page, its script and the file.
    EXPECT_EQ(results[1]["status"], "no-such.glb: 404 Not Found");
    EXPECT_EQ(results[1]["requests"].size(), 3u) << results[1]["requests"];
    for (std::size_t k = 2; k < results.size(); ++k) {
        const std::string name = results[k]["name"];
        SCOPED_TRACE(name);
        EXPECT_EQ(results[k]["status"], "Not opened: " + name + " (only a .glb beside this page, served over http)");
        // The page and its script are all it asked for.
        EXPECT_EQ(results[k]["requests"].size(), 2u) << results[k]["requests"];
        EXPECT_EQ(results[k]["console"], json::array());
    }
}

}  // namespace
