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

std::vector<json> json_lines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(json::parse(line));
    return lines;
}

TEST(Viewer, ShowsTheSceneInChromium) {
    REQUIRE_TOOL(viewer_tools_installed(), "tools/viewer/node_modules");
    REQUIRE_TOOL(chromium_installed(), "Chromium (/usr/bin/chromium) or node");
    zem_test::TempDir dir;
    // The page as installed or served: viewer.html beside viewer/ and the
    // .glb that zem_rd writes.
    fs::create_directories(dir.file("site"));
    fs::copy_file(source_dir + "/docs/viewer.html", dir.file("site/viewer.html"));
    fs::copy(source_dir + "/docs/viewer", dir.file("site/viewer"), fs::copy_options::recursive);
    const std::string examples = ZEM_EXAMPLES_BUILD_DIR;
    for (const char* example : {"scene", "materials", "shapes"}) {
        const zem_test::CliRun made =
            zem_test::run_zem_rd(dir, {"--target=gltf", "--no-log", "-o", std::string("site/") + example + ".glb",
                                       examples + "/" + example + ".zem"});
        ASSERT_LE(made.status, 2) << made.err;  // shapes leaves out kinds not made into meshes yet
    }

    const zem_test::CliRun run = zem_test::run_in(dir, "node " + shell_quoted(viewer_tools + "/check.js") + " site " +
                                                           shell_quoted(examples + "/scene.zem") +
                                                           " shots site/scene.glb site/materials.glb site/shapes.glb");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> results = json_lines(run.out);
    ASSERT_EQ(results.size(), 12u) << run.out << run.err;

    int shown = 0, more = 0, refused = 0;
    for (const json& result : results) {
        const std::string way = result["way"];
        SCOPED_TRACE(way + " " + result["name"].get<std::string>());
        EXPECT_EQ(result["foreign"], json::array()) << "requests outside the page's origin";
        if (way == "http" || way == "file" || way == "drop") {
            ++shown;
            // model-viewer's own word that the model is in, and the page's.
            EXPECT_TRUE(result["loaded"].get<bool>()) << result.dump();
            EXPECT_EQ(result["state"], "loaded");
            EXPECT_EQ(result["status"], "scene.glb, seen from its camera: drag to orbit, scroll to zoom");
            EXPECT_EQ(result["console"], json::array());
            // Shaded meshes, not a flat picture, most of it the scene (the
            // ground reaches the horizon) and at its centre the red ball,
            // whole: the camera is the file's, and no near plane cuts it.
            EXPECT_GT(result["colours"].get<int>(), 1000) << result["screenshot"];
            EXPECT_GT(result["model"].get<double>(), 0.5) << result["screenshot"];
            const json& c = result["centre"];
            EXPECT_GT(c[0].get<int>(), 2 * std::max(c[1].get<int>(), c[2].get<int>())) << c << result["screenshot"];
            // The camera's field is the file's: 2 atan(tan(60/2) / (4/3)).
            EXPECT_NEAR(result["camera"]["fov"].get<double>(), 46.826, 0.01);
        } else if (way == "more") {
            // The other examples, image maps and all, chosen from the disk.
            ++more;
            EXPECT_TRUE(result["loaded"].get<bool>()) << result.dump();
            EXPECT_EQ(result["status"],
                      result["name"].get<std::string>() + ", seen from its camera: drag to orbit, scroll to zoom");
            EXPECT_EQ(result["console"], json::array());
            EXPECT_GT(result["colours"].get<int>(), 1000) << result["screenshot"];
            EXPECT_GT(result["model"].get<double>(), 0.5) << result["screenshot"];
        } else if (way == "other") {
            EXPECT_FALSE(result["loaded"].get<bool>());
            EXPECT_EQ(result["state"], "error");
            EXPECT_EQ(result["status"], "scene.zem is no .glb file: it does not begin as binary glTF does");
            EXPECT_EQ(result["console"], json::array());
        } else {
            ++refused;
            ASSERT_EQ(way, "refused");
            const std::string name = result["name"];
            EXPECT_FALSE(result["loaded"].get<bool>());
            EXPECT_EQ(result["state"], "error");
            if (name == "no-such.glb") {
                // Asked of the server, which has none.
                EXPECT_EQ(result["status"], "no-such.glb: 404 Not Found");
                EXPECT_EQ(result["requests"].size(), 3u) << result["requests"];
            } else {
                // Refused unread: the page and its script are all it asked for.
                EXPECT_EQ(result["status"],
                          "Not opened: " + name + " (only a .glb beside this page, served over http)");
                EXPECT_EQ(result["requests"].size(), 2u) << result["requests"];
                EXPECT_EQ(result["console"], json::array());
            }
        }
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(more, 2);
    EXPECT_EQ(refused, 6);
}

}  // namespace
