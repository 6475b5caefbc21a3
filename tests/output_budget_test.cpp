// The budgets of scene text and trace. The trace's text is made after the
// fact from what the trace records: the lengths counted when the trace is
// asked for must be those of the text that comes out, line by line,
// wherever its budget runs out. The trace that would pass its budget stops
// alone, says so once among the other messages where it stops, and leaves
// the scene text as it is without a limit; the scene text that would pass
// its own stops the run. The binary writing files must stop at the same
// byte as a run in the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/sink.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zem_test::limit_message;
using zem_test::trace_limit_message;

// Every line shape of the trace that a translation makes: chunk blocks with
// empty, short, whole-row and longer dumps, Words, Strings, Doubles of every
// length (all nines before a carry, huge, negative zero, not a number),
// vectors, pairs and matrices; scene text between them.
const std::string every_line_shape = zem_test::file_with_section("OBJECTSECTION", R"(
    define SPHERE 239  define MATRIX 146  define PRISM 194
    chunk SPHERE {
        string "Ball"
        dvector 9.9999996 -0.0 1e20
        double 99.99999949
        chunk MATRIX { matrix 1 0 0  0 1 0  0 0 1  -123.4567891 nan 4294967296.5 }
    }
    chunk 0x0999 { bytes 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F }
    chunk 0x0998 { }
    chunk PRISM { string "P" word 0 word 1 double 0 1 word 4 uv 0 0 uv 1 0.5 uv 1 1 uv -0.25 1 }
)");

// The stream whose budget a test sets; the other's is unlimited.
enum class Stream { scene, trace };

const char* name_of(Stream stream) { return stream == Stream::scene ? "scene budget " : "trace budget "; }

zem::TranslationResult translate_within(const Bytes& bytes, Stream stream, std::uint64_t budget) {
    return stream == Stream::scene ? zem::translate_bytes(bytes, budget, UINT64_MAX)
                                   : zem::translate_bytes(bytes, UINT64_MAX, budget);
}

std::size_t times_in(std::string_view text, std::string_view part) {
    std::size_t times = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++times;
    return times;
}

std::string without(std::string text, std::string_view part) {
    if (const std::size_t at = text.find(part); at != std::string::npos) text.erase(at, part.size());
    return text;
}

struct Written {
    std::uint64_t size = 0;  // of the stream whose budget was set
    bool fits = false;       // the checks below held
};

// One run with the budget of one stream, checked against the run without
// one: scene text and trace are each the start of the whole, the stream no
// longer than its budget, and the trace ends at the end of a line. A trace
// stopped at its budget leaves the scene text whole and the messages the
// whole run's, with the trace's limit among them once; scene text stopped
// at its budget ends the run, the messages the start of the whole run's and
// the output limit.
Written run_with_budget(const Bytes& bytes, const zem::TranslationResult& whole, Stream stream, std::uint64_t budget) {
    const zem::TranslationResult run = translate_within(bytes, stream, budget);
    const std::string& text = stream == Stream::scene ? run.scene : run.trace;
    const bool stopped = budget < (stream == Stream::scene ? whole.scene.size() : whole.trace.size());
    const Written written{text.size(), true};
    EXPECT_EQ(run.status, stopped ? 1 : 0) << name_of(stream) << budget;
    EXPECT_LE(text.size(), budget) << name_of(stream) << budget;
    EXPECT_TRUE(whole.scene.starts_with(run.scene)) << name_of(stream) << budget;
    EXPECT_TRUE(whole.trace.starts_with(run.trace)) << name_of(stream) << budget;
    EXPECT_TRUE(run.trace.empty() || run.trace.back() == '\n') << name_of(stream) << budget;
    if (stream == Stream::trace) {
        EXPECT_TRUE(run.scene == whole.scene) << name_of(stream) << budget << ": the scene text differs";
        EXPECT_EQ(times_in(run.messages, trace_limit_message), stopped ? 1u : 0u) << name_of(stream) << budget;
        EXPECT_TEXT(without(run.messages, trace_limit_message), whole.messages) << name_of(stream) << budget;
    } else if (stopped) {
        EXPECT_TRUE(run.messages.ends_with(limit_message)) << name_of(stream) << budget;
        EXPECT_TRUE(whole.messages.starts_with(run.messages.substr(0, run.messages.size() - limit_message.size())))
            << name_of(stream) << budget;
    } else {
        EXPECT_TEXT(run.messages, whole.messages) << name_of(stream) << budget;
    }
    return {written.size, !::testing::Test::HasFailure()};
}

// What a budget lets through grows only by whole writes: a budget one byte
// larger writes the same, or exactly as much as the budget. A line counted
// longer than its text would stop short of a budget that its text fits;
// counted shorter, it would pass the budget.
void expect_whole_writes(const Bytes& bytes, Stream stream, const std::vector<std::uint64_t>& budgets) {
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX, UINT64_MAX);
    ASSERT_EQ(whole.status, 0);
    for (const std::uint64_t budget : budgets) {
        const Written before = budget > 0 ? run_with_budget(bytes, whole, stream, budget - 1) : Written{0, true};
        const Written at = run_with_budget(bytes, whole, stream, budget);
        ASSERT_TRUE(before.fits && at.fits);
        ASSERT_TRUE(at.size == before.size || at.size == budget)
            << name_of(stream) << budget << " writes " << at.size << ", one less writes " << before.size;
    }
}

std::vector<std::uint64_t> every_budget_up_to(std::uint64_t total) {
    std::vector<std::uint64_t> budgets;
    for (std::uint64_t budget = 0; budget <= total + 1; ++budget) budgets.push_back(budget);
    return budgets;
}

TEST(OutputBudget, EveryBudgetStopsAtAWholeLine) {
    const Bytes bytes = zem_test::zem_bytes(every_line_shape);
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX, UINT64_MAX);
    expect_whole_writes(bytes, Stream::trace, every_budget_up_to(whole.trace.size()));
    expect_whole_writes(bytes, Stream::scene, every_budget_up_to(whole.scene.size()));
    // The lines themselves, once, so that a shape missing from the file shows.
    for (const char* line : {"\t\t\t\tDVector: <10.000000,-0.000000,100000000000000000000.000000>\n",
                             "\t\t\t\tDouble: 99.999999\n", "\t\t\t\t\tMatrix: 1.000000|0.000000|0.000000|0.000000\n",
                             "\t\t\t\t\t        -123.456789|nan|4294967296.500000|1.000000\n",
                             "\t\t\t\tDVector_UV: <-0.250000,1.000000>\n", "\t\t\t\tString: (4) \"Ball\"\n"}) {
        EXPECT_NE(whole.trace.find(line), std::string::npos) << line;
    }
}

// The trace that stops tells it at once: among the version lines, after
// those whose values it traced and before the others, and for POV-Ray 3.7
// alike. A file of both sections, the modeller's after the Povray
// section's; each budget ends the trace just before the line named. With
// a --log path the message names it.
TEST(OutputBudget, TheTraceLimitIsToldWhereTheTraceStops) {
    const Bytes bytes = zem_test::zem_bytes(R"(chunk FILESECTION { word 1
        chunk POVRAYSECTION { word 2 string "scene"
            chunk OBJECTSECTION { chunk 239 { string "Ball" dvector 1 2 3 double 0.5 } } }
        chunk MODELLERSECTION { word 3 string "Moray" } })");
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX, UINT64_MAX);
    ASSERT_EQ(whole.status, 0);
    const std::string zem_version = "Zem File version: 0001\n", povray_version = "Povray Section version: 0002\n",
                      modeller_version = "Modeller Section version: 0003\nModeller Name: Moray\n";
    ASSERT_EQ(whole.messages, std::string(zem_test::banner) + zem_version + povray_version + modeller_version);
    const auto before = [&whole](std::string_view line) {
        const std::size_t at = whole.trace.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        return static_cast<std::uint64_t>(at);
    };
    const std::string told = std::string(trace_limit_message);
    const struct Case {
        const char* name;
        std::uint64_t budget;
        std::string messages;  // after the banner
        std::string log_path = {};
    } cases[] = {
        {"nothing", 0, told + zem_version + povray_version + modeller_version},
        {"the file's version", before("\tWord: 0x0001\n"), told + zem_version + povray_version + modeller_version},
        {"the Povray section's version", before("\t\tWord: 0x0002\n"),
         zem_version + told + povray_version + modeller_version},
        {"a value of the sphere", before("\t\t\t\tDouble: 0.500000\n"),
         zem_version + povray_version + told + modeller_version},
        {"the modeller's name", before("\t\tString: (5) \"Moray\"\n"),
         zem_version + povray_version + "Modeller Section version: 0003\n" + told + "Modeller Name: Moray\n"},
        {"the modeller's name, into a named trace", before("\t\tString: (5) \"Moray\"\n"),
         zem_version + povray_version + "Modeller Section version: 0003\n" +
             "!! Trace limit reached: traces/run 1.log stops here\n" + "Modeller Name: Moray\n",
         "traces/run 1.log"},
    };
    for (const Case& c : cases) {
        for (const bool pov37 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pov37 ? ", for POV-Ray 3.7" : ""));
            zem::TranslationSettings settings;
            settings.trace_budget = c.budget;
            settings.target = pov37 ? zem::SceneTarget::pov37 : zem::SceneTarget::exact;
            settings.log_path = c.log_path;
            const zem::TranslationResult run = zem::translate_bytes(bytes, settings);
            EXPECT_EQ(run.status, 1);
            EXPECT_TEXT(run.messages, std::string(zem_test::banner) + c.messages);
            EXPECT_TEXT(run.trace, whole.trace.substr(0, c.budget));
            settings.trace_budget.reset();
            EXPECT_TEXT(run.scene, zem::translate_bytes(bytes, settings).scene);
        }
    }
}

// The scene text stops the run at its budget whatever happened to the
// trace: at the same byte with the trace unlimited, stopped early, or
// stopped in the middle of the scene text, where it stops with the trace
// unlimited. Five spheres; a scene budget that ends in the fourth.
TEST(OutputBudget, TheSceneTextStopsAtItsBudgetWhereverTheTraceStops) {
    std::string spheres;
    for (int i = 0; i < 5; ++i)
        spheres += "chunk 239 { string \"Ball" + std::to_string(i) + "\" dvector 1 2 3 double 0.5 }\n";
    const Bytes bytes = zem_test::zem_bytes(zem_test::file_with_section("OBJECTSECTION", spheres));
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX, UINT64_MAX);
    const std::uint64_t scene_budget = whole.scene.find("// Ball3") + 4;
    const zem::TranslationResult stopped = zem::translate_bytes(bytes, scene_budget, UINT64_MAX);
    ASSERT_EQ(stopped.status, 1);
    ASSERT_TRUE(stopped.messages.ends_with(limit_message)) << stopped.messages;
    ASSERT_LT(stopped.scene.size(), scene_budget);
    for (const std::uint64_t trace_budget :
         {std::uint64_t{0}, std::uint64_t{100}, stopped.trace.size() / 2, stopped.trace.size() - 1}) {
        const zem::TranslationResult run = zem::translate_bytes(bytes, scene_budget, trace_budget);
        EXPECT_EQ(run.status, 1) << "trace budget " << trace_budget;
        EXPECT_TEXT(run.scene, stopped.scene) << "trace budget " << trace_budget;
        EXPECT_TRUE(stopped.trace.starts_with(run.trace)) << "trace budget " << trace_budget;
        EXPECT_LE(run.trace.size(), trace_budget);
        EXPECT_EQ(times_in(run.messages, trace_limit_message), 1u) << "trace budget " << trace_budget;
        EXPECT_TEXT(without(run.messages, trace_limit_message), stopped.messages) << "trace budget " << trace_budget;
    }
}

// A dump too long for one record goes into several; the trace's budget may
// run out in any of them, at any row. Budgets around the edges of the
// records and a sweep across the rest.
TEST(OutputBudget, LongDumpsStopAtAWholeRow) {
    std::string data;
    for (int i = 0; i < 40000; ++i) data += (i % 16 == 0 ? "\n bytes " : " ") + std::to_string(i % 10) + "0";
    const Bytes bytes = zem_test::zem_bytes(
        zem_test::file_with_section("OBJECTSECTION", "chunk 0x0999 { " + data + " bytes 01 02 03 }"));
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX, UINT64_MAX);
    const std::uint64_t total = whole.trace.size();
    ASSERT_GT(total, std::uint64_t{4} * 40000 * 4);  // four dumps of the bytes
    std::vector<std::uint64_t> budgets;
    for (std::uint64_t budget = 0; budget <= total; budget += 997) budgets.push_back(budget);
    for (std::uint64_t edge = 1 << 16; edge < total; edge += 1 << 16) {
        for (std::uint64_t budget = edge - 70; budget <= edge + 70; ++budget) budgets.push_back(budget);
    }
    for (std::uint64_t budget = total - 200; budget <= total + 1; ++budget) budgets.push_back(budget);
    expect_whole_writes(bytes, Stream::trace, budgets);
}

// A chain of unions, each the only member of the one above it, around a
// block of bytes: every level the walk opens dumps the block again, deeper
// levels with more tabs to a row, until the trace's budget of 64 MiB runs
// out in the middle of a dump, far down; the scene text is a few kilobytes.
Bytes deep_chain_around_a_block() {
    constexpr std::uint32_t levels = 300;
    constexpr std::uint32_t level_size = 14;  // union header, empty name, group header
    constexpr std::uint32_t block_size = 24000;
    Bytes chain;
    const auto put = [&chain](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) chain.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t inner = block_size + 6;
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t rest = (levels - level) * level_size + inner;
        put(280, 2);  // union
        put(rest, 4);
        put(0, 2);       // its empty name and the pad byte
        put(0x4200, 2);  // the group of its members
        put(rest - 8, 4);
    }
    put(0x0999, 2);
    put(inner, 4);
    for (std::uint32_t i = 0; i < block_size; ++i) chain.push_back(static_cast<std::uint8_t>(i * 7));
    Bytes file = zem_test::zem_bytes(zem_test::file_with_section("OBJECTSECTION", "bytes 00"));
    file.pop_back();  // the placeholder byte; the chain goes in its place
    file.insert(file.end(), chain.begin(), chain.end());
    for (const std::size_t start : {std::size_t{0}, std::size_t{8}, std::size_t{22}}) {
        const auto length = static_cast<std::uint32_t>(file.size() - start);
        for (int i = 0; i < 4; ++i) file[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    return file;
}

const std::string messages_of_a_run =
    std::string(zem_test::banner) + "Zem File version: 0001\nPovray Section version: 0001\n";

// The trace stops in a dump, the message naming the trace, and the scene
// text is whole: zem.log, or the file named with --log.
TEST(OutputBudget, BinaryWritingFilesStopsTheTraceInADumpWhereTheRunInTheProcessStopsIt) {
    const Bytes bytes = deep_chain_around_a_block();
    constexpr std::uint64_t budget = std::uint64_t{64} << 20;
    ASSERT_EQ(zem::output_budget_for(bytes.size()), budget);
    const zem::TranslationResult in_process = zem::translate_bytes(bytes);
    ASSERT_EQ(in_process.status, 1);
    EXPECT_EQ(in_process.trace_level, 0);
    EXPECT_LE(in_process.trace.size(), budget);
    EXPECT_GT(in_process.trace.size(), budget - 4096);
    EXPECT_TEXT(in_process.messages, messages_of_a_run + std::string(trace_limit_message));
    // The budget ran out in a dump, not between two blocks.
    const std::size_t last_dump = in_process.trace.rfind("raw data:\n");
    ASSERT_NE(last_dump, std::string::npos);
    EXPECT_EQ(in_process.trace.find("decoded data:\n", last_dump), std::string::npos);
    EXPECT_GT(in_process.trace.size() - last_dump, std::size_t{1} << 16);
    // The scene text is that of a run whose trace has no limit.
    EXPECT_TEXT(in_process.scene, zem::translate_bytes(bytes, budget, UINT64_MAX).scene);

    const struct {
        std::vector<std::string> args;
        std::string trace;
    } cases[] = {{{"chain.zem"}, "zem.log"}, {{"--log=chain trace.txt", "chain.zem"}, "chain trace.txt"}};
    for (const auto& [args, trace] : cases) {
        zem_test::TempDir dir;
        dir.write("chain.zem", bytes);
        const zem_test::CliRun run = zem_test::run_zem_rd(dir, args);
        EXPECT_EQ(run.status, 1) << trace;
        EXPECT_TEXT(run.err, messages_of_a_run + "!! Trace limit reached: " + trace + " stops here\n") << trace;
        EXPECT_TEXT(run.out, in_process.scene) << trace;
        EXPECT_TRUE(zem_test::read_file(dir.file(trace)) == in_process.trace) << trace << " differs";
    }
}

// zem.log stops being written (at a file size limit of 1 MiB) while much
// trace is still being made: the trace stops there, the walk goes on to
// the trace's budget as if the trace were written, and on to its end, and
// the run says both, once.
TEST(OutputBudget, TraceThatCannotBeWrittenStopsAloneWithWorkInFlight) {
    const Bytes bytes = deep_chain_around_a_block();
    const zem::TranslationResult in_process = zem::translate_bytes(bytes);
    zem_test::TempDir dir;
    dir.write("chain.zem", bytes);
    // Written in place, through a file with another hard link, so that
    // what the writers left can be read.
    const zem_test::CliRun run = zem_test::run_script(
        dir,
        R"(: > t.log; ln t.log t2.log; (ulimit -f 1024; exec "$ZEM_RD" --log=t.log chain.zem) | cat; exit "${PIPESTATUS[0]}")");
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, messages_of_a_run +
                             "!! Trace limit reached: t.log stops here\n!! Cannot write t.log (File too large)\n");
    EXPECT_TEXT(run.out, in_process.scene);
    const std::string trace = zem_test::read_file(dir.file("t.log"));
    EXPECT_EQ(trace.size(), std::size_t{1} << 20);
    EXPECT_TRUE(in_process.trace.starts_with(trace)) << "the trace written is not the start of the whole";
}

}  // namespace
