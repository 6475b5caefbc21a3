// The output budget over the trace, whose text is made after the fact from
// what the trace records: the lengths counted when the trace is asked for
// must be those of the text that comes out, line by line, wherever the
// budget runs out, and the binary writing files must stop at the same byte
// as a run in the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/sink.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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

struct Written {
    std::uint64_t total = 0;
    bool fits = false;  // the checks below held
};

// One run with a budget, checked against the run without one: scene text and
// trace are each the start of the whole, together no more than the budget,
// and the trace ends at the end of a line.
Written run_with_budget(const Bytes& bytes, const zem::TranslationResult& whole, std::uint64_t budget) {
    const zem::TranslationResult run = zem::translate_bytes(bytes, budget);
    Written written{run.scene.size() + run.trace.size(), true};
    const bool stopped = budget < whole.scene.size() + whole.trace.size();
    EXPECT_EQ(run.status, stopped ? 1 : 0) << "budget " << budget;
    EXPECT_EQ(whole.scene.compare(0, run.scene.size(), run.scene), 0) << "budget " << budget;
    EXPECT_EQ(whole.trace.compare(0, run.trace.size(), run.trace), 0) << "budget " << budget;
    EXPECT_LE(written.total, budget);
    EXPECT_TRUE(run.trace.empty() || run.trace.back() == '\n') << "budget " << budget;
    written.fits = !::testing::Test::HasFailure();
    return written;
}

// What the budget lets through grows only by whole writes: a budget one
// byte larger writes the same, or exactly as much as the budget. A line
// counted longer than its text would stop short of a budget that its text
// fits; counted shorter, it would pass the budget.
void expect_whole_writes(const Bytes& bytes, const std::vector<std::uint64_t>& budgets) {
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX);
    ASSERT_EQ(whole.status, 0);
    for (const std::uint64_t budget : budgets) {
        const Written before = budget > 0 ? run_with_budget(bytes, whole, budget - 1) : Written{0, true};
        const Written at = run_with_budget(bytes, whole, budget);
        ASSERT_TRUE(before.fits && at.fits);
        ASSERT_TRUE(at.total == before.total || at.total == budget)
            << "budget " << budget << " writes " << at.total << ", one less writes " << before.total;
    }
}

TEST(OutputBudget, EveryBudgetStopsAtAWholeLine) {
    const Bytes bytes = zem_test::zem_bytes(every_line_shape);
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX);
    std::vector<std::uint64_t> budgets;
    for (std::uint64_t budget = 0; budget <= whole.scene.size() + whole.trace.size() + 1; ++budget) budgets.push_back(budget);
    expect_whole_writes(bytes, budgets);
    // The lines themselves, once, so that a shape missing from the file shows.
    for (const char* line : {"\t\t\t\tDVector: <10.000000,-0.000000,100000000000000000000.000000>\n",
                             "\t\t\t\tDouble: 99.999999\n", "\t\t\t\t\tMatrix: 1.000000|0.000000|0.000000|0.000000\n",
                             "\t\t\t\t\t        -123.456789|nan|4294967296.500000|1.000000\n",
                             "\t\t\t\tDVector_UV: <-0.250000,1.000000>\n", "\t\t\t\tString: (4) \"Ball\"\n"}) {
        EXPECT_NE(whole.trace.find(line), std::string::npos) << line;
    }
}

// A dump too long for one record goes into several; the budget may run out
// in any of them, at any row. Budgets around the edges of the records and a
// sweep across the rest.
TEST(OutputBudget, LongDumpsStopAtAWholeRow) {
    std::string data;
    for (int i = 0; i < 40000; ++i) data += (i % 16 == 0 ? "\n bytes " : " ") + std::to_string(i % 10) + "0";
    const Bytes bytes = zem_test::zem_bytes(
        zem_test::file_with_section("OBJECTSECTION", "chunk 0x0999 { " + data + " bytes 01 02 03 }"));
    const zem::TranslationResult whole = zem::translate_bytes(bytes, UINT64_MAX);
    const std::uint64_t total = whole.scene.size() + whole.trace.size();
    ASSERT_GT(total, std::uint64_t{4} * 40000 * 4);  // four dumps of the bytes
    std::vector<std::uint64_t> budgets;
    for (std::uint64_t budget = 0; budget <= total; budget += 997) budgets.push_back(budget);
    for (std::uint64_t edge = 1 << 16; edge < total; edge += 1 << 16) {
        for (std::uint64_t budget = edge - 70; budget <= edge + 70; ++budget) budgets.push_back(budget);
    }
    for (std::uint64_t budget = total - 200; budget <= total + 1; ++budget) budgets.push_back(budget);
    expect_whole_writes(bytes, budgets);
}

// A chain of unions, each the only member of the one above it, around a
// block of bytes: every level the walk opens dumps the block again, deeper
// levels with more tabs to a row, until the budget of 64 MiB runs out in
// the middle of a dump, far down.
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
        put(0, 2);  // its empty name and the pad byte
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

TEST(OutputBudget, BinaryWritingFilesStopsInADumpWhereTheRunInTheProcessStops) {
    const Bytes bytes = deep_chain_around_a_block();
    ASSERT_EQ(zem::output_budget_for(bytes.size()), std::uint64_t{64} << 20);
    const zem::TranslationResult in_process = zem::translate_bytes(bytes);
    ASSERT_EQ(in_process.status, 1);
    // The budget ran out in a dump, not between two blocks.
    const std::size_t last_dump = in_process.trace.rfind("raw data:\n");
    ASSERT_NE(last_dump, std::string::npos);
    EXPECT_EQ(in_process.trace.find("decoded data:\n", last_dump), std::string::npos);
    EXPECT_GT(in_process.trace.size() - last_dump, std::size_t{1} << 16);

    zem_test::TempDir dir;
    dir.write("chain.zem", bytes);
    const zem_test::CliRun run = zem_test::run_zem_rd(dir, {"chain.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, messages_of_a_run + "!! Output limit reached\n");
    EXPECT_TEXT(run.out, in_process.scene);
    EXPECT_TRUE(zem_test::read_file(dir.file("zem.log")) == in_process.trace) << "the trace differs";
}

// zem.log stops being written (at a file size limit of 1 MiB) while much
// trace is still being made: the trace stops there, the walk goes on to
// the budget as if the trace were written, and the run says both, once.
TEST(OutputBudget, TraceThatCannotBeWrittenStopsAloneWithWorkInFlight) {
    const Bytes bytes = deep_chain_around_a_block();
    const zem::TranslationResult in_process = zem::translate_bytes(bytes);
    zem_test::TempDir dir;
    dir.write("chain.zem", bytes);
    const zem_test::CliRun run = zem_test::run_script(
        dir, R"((ulimit -f 1024; trap '' XFSZ; exec "$ZEM_RD" chain.zem) | cat; exit "${PIPESTATUS[0]}")");
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, messages_of_a_run + "!! Output limit reached\n!! Cannot write zem.log (File too large)\n");
    EXPECT_TEXT(run.out, in_process.scene);
    const std::string trace = zem_test::read_file(dir.file("zem.log"));
    EXPECT_EQ(trace.size(), std::size_t{1} << 20);
    EXPECT_TRUE(in_process.trace.starts_with(trace)) << "the trace written is not the start of the whole";
}

}  // namespace
