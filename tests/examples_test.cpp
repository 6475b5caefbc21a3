#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "driver/driver.h"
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

}  // namespace
