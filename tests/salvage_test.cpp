// --salvage: files padded at their end.
//
// Every example and the scene of every chunk kind, padded with 0x00 and
// 0x1A bytes: the whole file's translation and one line more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zem_test::banner;

zem::TranslationResult translate(const Bytes& bytes, bool salvage, bool pov37 = false) {
    zem::TranslationSettings settings;
    settings.salvage = salvage;
    settings.pov37 = pov37;
    return zem::translate_bytes(bytes, settings);
}

struct Root {
    std::string name;
    Bytes bytes;
};

// The compiled examples and the scene of every chunk kind.
const std::vector<Root>& roots() {
    static const std::vector<Root> all = [] {
        std::vector<Root> found;
        for (const auto& entry : std::filesystem::directory_iterator(ZEM_EXAMPLES_BUILD_DIR)) {
            if (entry.path().extension() != ".zem") continue;
            const std::string text = zem_test::read_file(entry.path().string());
            found.push_back({entry.path().filename().string(), Bytes(text.begin(), text.end())});
        }
        std::sort(found.begin(), found.end(), [](const Root& a, const Root& b) { return a.name < b.name; });
        found.push_back({"every_kind.zemt", zem_test::zem_bytes(zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt"))});
        return found;
    }();
    return all;
}

// A padded file is the whole file and one line more; a whole file is
// translated with --salvage exactly as without it.
TEST(Salvage, PaddedFilesTranslateAsTheWholeFile) {
    for (const Root& root : roots()) {
        for (const bool pov37 : {false, true}) {
            const zem::TranslationResult whole = translate(root.bytes, false, pov37);
            const zem::TranslationResult unchanged = translate(root.bytes, true, pov37);
            EXPECT_EQ(unchanged.status, 0);
            EXPECT_TEXT(unchanged.scene, whole.scene);
            EXPECT_TEXT(unchanged.trace, whole.trace);
            EXPECT_TEXT(unchanged.messages, whole.messages);
            for (const std::uint8_t pad : {0x00, 0x1A}) {
                for (const std::size_t count : {1, 2, 127, 1034}) {
                    SCOPED_TRACE(root.name + (pov37 ? " for 3.7" : "") + ", " + std::to_string(count) + " bytes of " +
                                 std::to_string(pad));
                    Bytes padded = root.bytes;
                    padded.insert(padded.end(), count, pad);
                    const zem::TranslationResult run = translate(padded, true, pov37);
                    EXPECT_EQ(run.status, 2);
                    EXPECT_TEXT(run.scene, whole.scene);
                    EXPECT_TEXT(run.trace, whole.trace);
                    EXPECT_TEXT(run.messages, whole.messages + "!! Salvage: " + std::to_string(count) +
                                                  (count == 1 ? " byte" : " bytes") + " after the file's end are ignored\n");
                }
            }
        }
    }
}

}  // namespace
