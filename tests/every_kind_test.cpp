// One whole file that holds every chunk kind the translator decodes
// (tests/data/every_kind.zemt), and its translation.
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

std::string description() { return zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt"); }

TEST(EveryKind, TranslationMatchesTheGoldenFile) {
    const std::string text = description();
    ASSERT_FALSE(text.empty()) << "cannot read " << ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt";
    const zem::Translation result = zem_test::translate(text);
    EXPECT_EQ(result.status, 0);
    EXPECT_TEXT(result.messages, std::string(zem_test::banner) +
                                     "Zem File version: 0100\n"
                                     "Povray Section version: 0100\n"
                                     "Modeller Section version: 0100\n"
                                     "Modeller Name: Hand-written test scene\n");
    EXPECT_GOLDEN(result.scene, "every_kind.pov");
}

}  // namespace
