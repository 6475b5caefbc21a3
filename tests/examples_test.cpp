#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/cli.h"
#include "support/raster.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

// Each example is kept as its description (NAME.zemt), its translation
// (NAME.pov) and its translation for POV-Ray 3.7 (NAME-3.7.pov); the build
// compiles the description to NAME.zem in the build tree. They must agree;
// ZEM_UPDATE_GOLDEN=1 rewrites the translations.
TEST(Examples, CompiledFilesAndTranslationsMatchTheirDescriptions) {
    const bool update =
        std::getenv("ZEM_UPDATE_GOLDEN") != nullptr && std::string(std::getenv("ZEM_UPDATE_GOLDEN")) == "1";
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZEM_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".zemt") continue;
        ++examples;
        const std::filesystem::path zem =
            std::filesystem::path(ZEM_EXAMPLES_BUILD_DIR) / entry.path().filename().replace_extension(".zem");
        const std::filesystem::path pov = std::filesystem::path(entry.path()).replace_extension(".pov");
        const std::filesystem::path pov37 =
            std::filesystem::path(entry.path()).replace_filename(entry.path().stem().string() + "-3.7.pov");
        const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(zem_test::read_file(entry.path().string()));
        const zem::TranslationResult translation = zem::translate_bytes(bytes);
        const zem::TranslationResult for_pov37 = zem::translate_bytes_for_pov37(bytes);
        EXPECT_EQ(translation.status, 0) << entry.path();
        EXPECT_EQ(for_pov37.status, 0) << entry.path();
        const std::string built = zem_test::read_file(zem.string());
        EXPECT_TRUE(built == std::string(bytes.begin(), bytes.end()))
            << zem << " is not compiled from " << entry.path();
        if (update) {
            std::ofstream(pov, std::ios::binary) << translation.scene;
            std::ofstream(pov37, std::ios::binary) << for_pov37.scene;
            continue;
        }
        EXPECT_TEXT(translation.scene, zem_test::read_file(pov.string())) << pov;
        EXPECT_TEXT(for_pov37.scene, zem_test::read_file(pov37.string())) << pov37;
    }
    EXPECT_GT(examples, 0) << "no examples found in " << ZEM_EXAMPLES_DIR;
}

// The real renderer over the real binary's translation of every example for
// POV-Ray 3.7, at a tiny size: exit status 0 means POV-Ray 3.7 parsed and
// rendered it. Every example holds a light, whose exact translation 3.7
// rejects, which shows that the rewriting is needed.
// POV-Ray may write only in its current directory and /tmp, so it runs in
// the scene's directory.
TEST(Examples, PovRayRendersEveryTranslationForPovRay37) {
    if (std::system("command -v povray >/dev/null 2>&1") != 0) {
        if (zem_test::running_in_ci()) FAIL() << "povray is not installed; .ci/run installs it";
        GTEST_SKIP() << "povray is not installed (Debian: povray povray-includes)";
    }
    const auto render = [](const zem_test::TempDir& dir, const std::string& scene, const std::string& picture) {
        return zem_test::run_in(dir, "povray +I" + scene + " +O" + picture + " +W32 +H24 -D -GS -GR -GD");
    };
    int rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZEM_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".zemt") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        zem_test::TempDir dir;
        std::filesystem::copy_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + name + ".zem", dir.file(name + ".zem"));
        const zem_test::CliRun translation = zem_test::run_zem_rd(dir, {"--target=3.7", name + ".zem"});
        ASSERT_EQ(translation.status, 0) << translation.err;
        std::ofstream(dir.file(name + ".pov"), std::ios::binary) << translation.out;
        const zem_test::CliRun povray = render(dir, name + ".pov", name + ".png");
        EXPECT_EQ(povray.status, 0) << zem_test::povray_parse_report(povray.err);
        EXPECT_EQ(zem_test::read_file(dir.file(name + ".png")).substr(0, 4), "\x89PNG") << "no picture was written";
        ++rendered;
        const zem_test::CliRun exact = zem_test::run_zem_rd(dir, {name + ".zem"});
        std::ofstream(dir.file("exact.pov"), std::ios::binary) << exact.out;
        EXPECT_EQ(render(dir, "exact.pov", "exact.png").status, 1) << "3.7 now reads the exact translation";
    }
    EXPECT_GE(rendered, 3);
}

}  // namespace
