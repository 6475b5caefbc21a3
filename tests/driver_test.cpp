#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/sink.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using zem_test::banner;
using zem_test::translate;

std::string messages(std::string_view lines) { return std::string(banner) + std::string(lines); }

TEST(Driver, EmptyInputIsNotAZemFile) {
    const zem::TranslationResult run = translate("");
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.messages, messages("!! No Zem file\n"));
    EXPECT_TEXT(run.trace, "");
    EXPECT_TEXT(run.scene, "");
}

// A file section that ends before or after the file does is no ZEM file
// either; the line after "!! No Zem file" tells what --salvage would do.
TEST(Driver, FirstChunkMustBeAFileSectionEndingAtTheEndOfTheFile) {
    const struct {
        const char* description;
        std::string messages;
    } refused[] = {
        {"chunk POVRAYSECTION { word 1 string \"s\" }", "!! No Zem file\n"},  // another kind
        {"chunk 0x0000 { word 1 }", "!! No Zem file\n"},
        // one byte longer than the file, one byte shorter, the file one byte longer
        {"chunk FILESECTION len=9 { word 1 }", "!! No Zem file\n" + zem_test::salvage_hint(8, 9)},
        {"chunk FILESECTION len=7 { word 1 }", "!! No Zem file\n" + zem_test::salvage_hint(8, 7)},
        {"chunk FILESECTION { word 1 } bytes 00", "!! No Zem file\n" + zem_test::salvage_hint(9, 8)},
        {"chunk FILESECTION len=0 { }", "!! No Zem file\n"},
        {"bytes 50 50 06", "!! No Zem file\n"},  // a header cut off: its length is not known
        {"bytes 50 50 06 01 00", "!! No Zem file\n"},
    };
    for (const auto& [description, expected] : refused) {
        const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(description);
        // A file that is not translated is a failure, for POV-Ray 3.7 too.
        for (const zem::TranslationResult& run : {zem::translate_bytes(bytes), zem::translate_bytes_for_pov37(bytes)}) {
            EXPECT_EQ(run.status, 1) << description;
            EXPECT_TRUE(zem_test::refused_as_no_zem_file(run)) << description;
            EXPECT_TEXT(run.messages, messages(expected)) << description;
            EXPECT_TEXT(run.scene, "") << description;
            // The first header is traced before the file is judged.
            EXPECT_EQ(run.trace.rfind("\nidentifier  : ", 0), 0u) << description;
            EXPECT_EQ(run.trace.find("Word:"), std::string::npos) << description;
        }
    }
}

TEST(Driver, RefusedFileSectionIsStillTracedWithItsDump) {
    const zem::TranslationResult run = translate("chunk FILESECTION len=12 { word 0x0100 }");
    EXPECT_TEXT(run.trace,
                "\nidentifier  : 5050 (ZEM_FILESECTION_TAG)\nstart       : 0000\nend         : 000C\n"
                "len         : 000C\nraw data:\n"
                "00 01                                           ..\n"
                "decoded data:\n");
}

TEST(Driver, ModellerSectionWithoutPovraySection) {
    const zem::TranslationResult run =
        translate("chunk FILESECTION { word 0x0100 chunk MODELLERSECTION { word 0xABC string \"Moray 3\" word 99 } }");
    EXPECT_EQ(run.status, 0);
    EXPECT_TEXT(run.messages,
                messages("Zem File version: 0100\nModeller Section version: 0ABC\nModeller Name: Moray 3\n"));
    EXPECT_TEXT(run.scene, "");
    EXPECT_EQ(run.trace.find("Word: 0x0063"), std::string::npos);  // nothing after the name is read
}

TEST(Driver, MessagesComeInFileOrder) {
    const zem::TranslationResult run = translate(R"(
        chunk FILESECTION { word 0x0100
            chunk POVRAYSECTION { word 0x0200 string "first" }
            chunk MODELLERSECTION { word 0x0001 string "M" }
            chunk 0x4001 { word 5 }
            chunk POVRAYSECTION { word 0x0300 string "second" }
        })");
    EXPECT_TEXT(run.messages, messages("Zem File version: 0100\n"
                                       "Povray Section version: 0200\n"
                                       "Modeller Section version: 0001\n"
                                       "Modeller Name: M\n"
                                       "Povray Section version: 0300\n"));
    EXPECT_TEXT(run.scene, "// first\n// second\n");
}

TEST(Driver, ScenesSectionsInAnyOrderEachWithItsCommentLine) {
    const zem::TranslationResult run = translate(R"(
        chunk FILESECTION { word 1 chunk POVRAYSECTION { word 1 string "Made with Moray"
            chunk OBJECTSECTION { }
            chunk MATERIALSECTION { }
            chunk 0x1300 { }
            chunk CAMERASECTION { }
            chunk ENVIRONMENTSECTION { }
            chunk OBJECTSECTION { }
        } })");
    EXPECT_EQ(run.status, 0);
    EXPECT_TEXT(run.scene,
                "// Made with Moray\n"
                "// Object Section\n"
                "// Material Section\n"
                "// Camera Section\n"
                "// Environment Section\n"
                "// Object Section\n");
}

TEST(Driver, PovrayCommentCannotBreakOutOfItsLine) {
    const zem::TranslationResult run = translate(
        "chunk FILESECTION { word 1 chunk POVRAYSECTION { word 1 string \"x\\n#fopen F \\\"f\\\" write\" } }");
    EXPECT_TEXT(run.scene, "// x #fopen F \"f\" write\n");
    EXPECT_NE(run.trace.find("String: (20) \"x\n#fopen"), std::string::npos);  // the trace keeps the raw bytes
}

// On standard error every control byte of the modeller's name (C0, DEL,
// C1) is a blank, at the edges of each range too, and every other byte,
// printf's % among them, stays; zem.log keeps the name's bytes as they are.
// A zero byte ends the name, on both.
TEST(Driver, ModellerNameShowsControlBytesAsBlanks) {
    const struct {
        const char* escaped;  // the String, in the description's escapes
        std::string shown;    // the name on standard error
    } cases[] = {
        {"a\\tb%s", "a b%s"},
        {"\\x1B[2J\\rM\\n", " [2J M "},
        {"\\x01\\x1F\\x20", "   "},
        {"a\\x1F\\x00\\x1Fb", "a "},  // the name ends at its first zero byte
        {"\\x7E\\x7F\\x80\\x9F\\xA0", "\x7E   \xA0"},
        {"\\xC3\\xA9", "\xC3\xA9"},  // both bytes outside the ranges
        {"\\xE2\\x80\\x8B", "\xE2  "},
    };
    for (const auto& c : cases) {
        const zem::TranslationResult run = translate(
            std::string("chunk FILESECTION { word 1 chunk MODELLERSECTION { word 1 string \"") + c.escaped + "\" } }");
        EXPECT_EQ(run.status, 0) << c.escaped;
        EXPECT_TEXT(
            run.messages,
            messages("Zem File version: 0001\nModeller Section version: 0001\nModeller Name: " + c.shown + "\n"))
            << c.escaped;
        const std::vector<std::uint8_t> string = zem_test::zem_bytes(std::string("string \"") + c.escaped + "\"");
        std::string raw(string.begin() + 1, string.begin() + 1 + string[0]);  // after its length byte
        raw.resize(raw.find('\0') == std::string::npos ? raw.size() : raw.find('\0'));
        EXPECT_NE(run.trace.find("\"" + raw + "\""), std::string::npos)
            << c.escaped << ": the trace keeps the raw bytes";
    }
}

TEST(Driver, BudgetIsAFloorOf64MiBOr1024BytesPerInputByte) {
    EXPECT_EQ(zem::output_budget_for(0), 64u << 20);
    EXPECT_EQ(zem::output_budget_for(65536), 64u << 20);
    EXPECT_EQ(zem::output_budget_for(65537), 65537u * 1024);
    EXPECT_EQ(zem::output_budget_for(UINT64_MAX), UINT64_MAX);
}

TEST(Driver, HeldSceneTextIsBoundedBy64MiBOr64BytesPerInputByte) {
    EXPECT_EQ(zem::held_scene_limit_for(0), 64u << 20);
    EXPECT_EQ(zem::held_scene_limit_for(1u << 20), 64u << 20);
    EXPECT_EQ(zem::held_scene_limit_for((1u << 20) + 1), ((1u << 20) + 1) * 64u);
    EXPECT_EQ(zem::held_scene_limit_for(UINT64_MAX), UINT64_MAX);
}

// Scene text held whole may pass its limit by no more than the block in
// hand: the block that takes it past ends the run.
TEST(OutputBudget, HeldTextStopsOnceItHasPassedItsLimit) {
    std::string held;
    std::uint64_t budget = UINT64_MAX;
    zem::StringSceneSink scene;
    scene.open(&held, &budget);
    scene.capture_limit = 3u << 20;
    const std::string line(1000, 'x');
    std::size_t written = 0;
    try {
        for (; written < (std::size_t{8} << 20); written += line.size()) zem::write_text(scene, line);
    } catch (const zem::OutputLimitReached&) {}
    scene.close();
    EXPECT_GT(written, std::size_t{3} << 20);
    EXPECT_LE(written, std::size_t{4} << 20);
    EXPECT_LE(held.size(), std::size_t{4} << 20);
}

// Each sink counts toward its own budget; the write that would pass it is
// not made, what was written before it stays, and a sink of another budget
// goes on.
TEST(OutputBudget, WriteThatWouldPassTheBudgetThrowsAndKeepsWhatWasWritten) {
    std::string scene_text;
    std::string trace_text;
    std::string message_text;
    std::uint64_t scene_budget = 6;
    std::uint64_t trace_budget = 4;
    zem::StringSceneSink scene, trace;
    zem::MessageSink messages;
    scene.open(&scene_text, &scene_budget);
    trace.open(&trace_text, &trace_budget);
    messages.open(&message_text);
    zem::write_text(scene, "12345");
    zem::write_text(trace, "abcd");  // exactly its budget
    zem::write_message(messages, "messages do not count against a budget\n");
    EXPECT_THROW(zem::write_text(trace, "e"), zem::OutputLimitReached);
    zem::write_text(scene, "6");  // exactly its budget
    EXPECT_THROW(zem::write_text(scene, "78"), zem::OutputLimitReached);
    EXPECT_EQ(scene_budget, 0u);
    EXPECT_EQ(trace_budget, 0u);
    scene.close();
    trace.close();
    EXPECT_EQ(scene_text, "123456");
    EXPECT_EQ(trace_text, "abcd");
    EXPECT_EQ(message_text, "messages do not count against a budget\n");
}

}  // namespace
