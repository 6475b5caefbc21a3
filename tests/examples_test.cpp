#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/cli.h"
#include "support/text_compare.h"
#include "support/zem_text.h"

namespace {

// Each example is kept as its description (NAME.zemt) and its translation
// (NAME.pov); the build compiles the description to NAME.zem in the build
// tree. The three must agree; ZEM_UPDATE_GOLDEN=1 rewrites the translation.
TEST(Examples, CompiledFilesAndTranslationsMatchTheirDescriptions) {
    const bool update = std::getenv("ZEM_UPDATE_GOLDEN") != nullptr && std::string(std::getenv("ZEM_UPDATE_GOLDEN")) == "1";
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZEM_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".zemt") continue;
        ++examples;
        const std::filesystem::path zem =
            std::filesystem::path(ZEM_EXAMPLES_BUILD_DIR) / entry.path().filename().replace_extension(".zem");
        const std::filesystem::path pov = std::filesystem::path(entry.path()).replace_extension(".pov");
        const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(zem_test::read_file(entry.path().string()));
        const zem::Translation translation = zem::translate_bytes(bytes);
        EXPECT_EQ(translation.status, 0) << entry.path();
        const std::string built = zem_test::read_file(zem.string());
        EXPECT_TRUE(built == std::string(bytes.begin(), bytes.end())) << zem << " is not compiled from " << entry.path();
        if (update) {
            std::ofstream(pov, std::ios::binary) << translation.scene;
            continue;
        }
        EXPECT_TEXT(translation.scene, zem_test::read_file(pov.string())) << pov;
    }
    EXPECT_GT(examples, 0) << "no examples found in " << ZEM_EXAMPLES_DIR;
}

// What POV-Ray said after it began to parse: the warnings and the error.
std::string parser_report(const std::string& messages) {
    const std::size_t parsing = messages.find("[Parsing...]");
    return parsing == std::string::npos ? messages : messages.substr(parsing);
}

// The real renderer over the real binary's translation of every example, at
// a tiny size: exit status 0 means POV-Ray 3.7 parsed and rendered it. The
// examples hold only what 3.7 reads as zem_rd writes it, except those that
// need a light; their text goes through examples/strip-for-3.7 first, which
// rewrites or comments out the lines that 3.7 rejects. POV-Ray may write
// only in its current directory and /tmp, so it runs in the scene's
// directory.
TEST(Examples, PovRayRendersEveryTranslation) {
    if (std::system("command -v povray >/dev/null 2>&1") != 0) {
        if (zem_test::running_in_ci()) FAIL() << "povray is not installed; .ci/run installs it";
        GTEST_SKIP() << "povray is not installed (Debian: povray povray-includes)";
    }
    const std::set<std::string> with_a_light = {"scene"};
    const std::string strip = std::string(ZEM_EXAMPLES_DIR) + "/strip-for-3.7";
    int rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZEM_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".zemt") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        zem_test::TempDir dir;
        std::filesystem::copy_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/" + name + ".zem", dir.file(name + ".zem"));
        const zem_test::CliRun translation = zem_test::run_zem_rd(dir, {name + ".zem"});
        ASSERT_EQ(translation.status, 0) << translation.err;
        std::ofstream(dir.file(name + ".pov"), std::ios::binary) << translation.out;
        std::string scene = name + ".pov";
        if (with_a_light.count(name) != 0) {
            scene = name + "-3.7.pov";
            const zem_test::CliRun stripped =
                zem_test::run_in(dir, zem_test::shell_quoted(strip) + " <" + name + ".pov >" + scene);
            ASSERT_EQ(stripped.status, 0) << stripped.err;
        }
        const zem_test::CliRun povray =
            zem_test::run_in(dir, "povray +I" + scene + " +O" + name + ".png +W32 +H24 -D -GS -GR -GD");
        EXPECT_EQ(povray.status, 0) << parser_report(povray.err);
        EXPECT_EQ(zem_test::read_file(dir.file(name + ".png")).substr(0, 4), "\x89PNG") << "no picture was written";
        ++rendered;
    }
    EXPECT_GE(rendered, 2);
    for (const std::string& name : with_a_light) {
        EXPECT_TRUE(std::filesystem::exists(std::string(ZEM_EXAMPLES_DIR) + "/" + name + ".zemt")) << name;
    }
}

// The script changes exactly the one-line settings that 3.7 rejects, and
// only inside the block they are rejected in: a light source keeps its
// fade lines, and an atmosphere element is no light's atmosphere setting.
TEST(Examples, StripFor37ChangesOnlyWhat37Rejects) {
    const std::string input =
        "global_settings \n{\nradiosity \n{\ncount 35 \ndistance_maximum 0.000000 \n}\n}\n"
        "atmosphere \n{\ntype 1 \ndistance 40.000000 \n}\n"
        "#declare Shiny = \nfinish \n{\nphong 0.900000 \nirid \n{\n0.000000 \n}\n"
        "fade_distance 1.000000 \nfade_power 2.000000 \n}\n"
        "light_source \n{\n// Sun\n<5.000000, 10.000000, -5.000000> \n"
        "fade_distance 3.000000 \nfade_power 2.000000 \n"
        "atmospheric_attenuation 1.000000 \natmosphere 0.000000 \ntrack \n}\n"
        "sphere \n{\n// Ball\n<0.000000, 1.000000, 0.000000> ,1.000000 \n"
        "texture \n{\nfinish \n{\nShiny \n}\n}\n}\n";
    const std::string expected =
        "global_settings \n{\nradiosity \n{\ncount 35 \n// not in POV-Ray 3.7: distance_maximum 0.000000 \n}\n}\n"
        "atmosphere \n{\ntype 1 \ndistance 40.000000 \n}\n"
        "#declare Shiny = \nfinish \n{\nphong 0.900000 \nirid \n{\n0.000000 \n}\n"
        "// not in POV-Ray 3.7: fade_distance 1.000000 \n// not in POV-Ray 3.7: fade_power 2.000000 \n}\n"
        "light_source \n{\n// Sun\n<5.000000, 10.000000, -5.000000> \n"
        "fade_distance 3.000000 \nfade_power 2.000000 \n"
        "media_attenuation 1.000000 \nmedia_interaction 0.000000 \n// not in POV-Ray 3.7: track \n}\n"
        "sphere \n{\n// Ball\n<0.000000, 1.000000, 0.000000> ,1.000000 \n"
        "texture \n{\nfinish \n{\nShiny \n}\n}\n}\n";
    zem_test::TempDir dir;
    std::ofstream(dir.file("in.pov"), std::ios::binary) << input;
    const zem_test::CliRun run =
        zem_test::run_in(dir, zem_test::shell_quoted(std::string(ZEM_EXAMPLES_DIR) + "/strip-for-3.7") + " <in.pov");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TEXT(run.out, expected);
}

}  // namespace
