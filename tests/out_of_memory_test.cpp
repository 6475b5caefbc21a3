// Runs of the real binary that run out of memory: under a limit of the
// address space set in the child, on inputs that need far more, and with
// operator new failing on the threads the run starts (support/failing_new.cpp,
// preloaded). Wherever memory runs out, the run ends with "!! Out of memory"
// and status 1, never an abort; the messages, the scene text and the trace
// written before it stay, each a beginning of what a whole run writes.
//
// None runs under the sanitizers, whose runtimes reserve far more address
// space than any limit here allows, and must be loaded before any library
// preloaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "output/sink.h"
#include "scenes.h"
#include "walk/parallel_walk.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::banner;
using zem_test::CliRun;
using zem_test::TempDir;

const std::string out_of_memory = "!! Out of memory\n";
const std::string versions = "Zem File version: 0001\nPovray Section version: 0001\n";

#ifdef ZEM_SANITIZED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers' runtimes need more address space than these limits"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// A poly of order 65535 asks for about 4.7e13 coefficients. After a long
// chunk, the file is large enough for an output budget of a quarter of a
// gibibyte: for POV-Ray 3.7, whose scene is held whole until the walk
// ends, the records held would grow to their limit of 64 MiB.
std::string poly_after_a_long_chunk() {
    std::string filler;
    for (int i = 0; i < 11000; ++i) filler += "dvector 0 0 0\n";
    return zem_test::file_with_section(
        "OBJECTSECTION", "chunk 0x0999 { " + filler + "}\n" + R"(chunk 188 { string "P" word 65535 double 1 2 3 })");
}

bool is_prefix(const std::string& part, const std::string& whole) { return whole.compare(0, part.size(), part) == 0; }

// Each thread's stack and each of the C library's arenas of memory take
// address space too, as much again for every core: with stacks of 1 MiB
// and a single arena, the run's own memory is nearly all there is, and the
// limits below fall in the same places of the runs on any machine.
TEST(OutOfMemory, UnderALimitOfTheAddressSpace) {
    SKIP_UNDER_SANITIZERS();
    TempDir dir;
    const std::vector<std::uint8_t> poly = zem_test::zem_bytes(poly_after_a_long_chunk());
    dir.write("poly.zem", poly);
    // A file section that claims 4 GiB less two bytes, and a stream that
    // never ends: the room read into doubles until there is no more.
    dir.write("header.bin", {0x50, 0x50, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x01});
    // A file section of 1 GiB, in a sparse file, where one can be made.
    std::ofstream(dir.file("huge.zem"), std::ios::binary).write("\x50\x50\x00\x00\x00\x40", 6);
    std::error_code no_sparse_file;
    std::filesystem::resize_file(dir.file("huge.zem"), std::uint64_t{1} << 30, no_sparse_file);
    const CliRun generated = zem_test::run_in(dir, zem_test::shell_quoted(ZEM_GEN_PATH) + " mesh mesh.zem 100000");
    ASSERT_EQ(generated.status, 0) << generated.err;

    const struct {
        const char* what;
        int limit_mib;
        const char* run;  // in a shell whose address space is limited
        std::string err;  // what standard error holds, or begins with if `whole` is false
        bool whole;
        bool traced;          // the run got as far as zem.log, which holds the beginning of the trace
        bool sparse = false;  // reads huge.zem
    } cases[] = {
        // Before the translation: the room for the input's bytes.
        {"a file of 1 GiB", 256, "\"$ZEM_RD\" huge.zem", std::string(banner) + out_of_memory, true, false, true},
        {"a stream whose header asks for 4 GiB", 256,
         "{ cat header.bin; cat /dev/zero; } | \"$ZEM_RD\" /dev/stdin; exit \"${PIPESTATUS[1]}\"",
         std::string(banner) + out_of_memory, true, false},
        // The room held for the scene for POV-Ray 3.7: four times the
        // input's 11 MiB.
        {"--target=3.7 of a generated mesh", 48, "\"$ZEM_RD\" --target=3.7 mesh.zem", std::string(banner), false,
         false},
        // The walking thread in the middle of the walk, its trace and
        // messages well under way.
        {"--target=3.7 of a poly that asks for gigabytes", 32, "\"$ZEM_RD\" --target=3.7 poly.zem",
         std::string(banner) + versions + out_of_memory, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sparse && no_sparse_file) continue;
        std::filesystem::remove(dir.file("zem.log"));
        const CliRun run = zem_test::run_script(
            dir, "ulimit -s 1024 -v " + std::to_string(c.limit_mib << 10) + "\nexport MALLOC_ARENA_MAX=1\n" + c.run);
        EXPECT_EQ(run.status, 1);
        if (c.whole) {
            EXPECT_TEXT(run.err, c.err);
        } else {
            EXPECT_TRUE(run.err.starts_with(c.err) && run.err.ends_with("\n" + out_of_memory)) << run.err;
        }
        EXPECT_TEXT(run.out, "");  // none before the walk, and for 3.7 none until it is done
        if (!c.traced) continue;
        // The trace of the exact translation is the same, and a run inside
        // the process within a budget that passes what the binary wrote
        // writes it further.
        const std::string trace = zem_test::read_file(dir.file("zem.log"));
        const std::uint64_t budget = 2 * trace.size() + (std::uint64_t{4} << 20);
        const zem::TranslationResult further = zem::translate_bytes(poly, budget, budget);
        EXPECT_FALSE(trace.empty());
        EXPECT_LT(trace.size(), further.trace.size());
        EXPECT_TRUE(is_prefix(trace, further.trace)) << "zem.log is not the beginning of the trace";
    }
}

// How many requests the preloaded operator new failed, as its report tells.
int failed_requests(const TempDir& dir) {
    std::ifstream report(dir.file("failed"));
    int count = -1;
    report >> count;
    return count;
}

TEST(OutOfMemory, OnTheThreadsOfTheRun) {
    SKIP_UNDER_SANITIZERS();
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_bench::solids_scene(5000).bytes;
    dir.write("solids.zem", bytes);
    const zem::TranslationResult whole = zem::translate_bytes(bytes);
    ASSERT_EQ(whole.status, 0);
    // The requests of each kind of thread: a trace expander asks for room
    // for a block's text, some 400 KB, once for each block; a worker of the
    // parallel walk for buffers of 64 KiB and the strings of its runs; the
    // writer of the scene text and the readers of the input for nothing.
    const std::string large = std::to_string(256 << 10);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> failing;
        bool runs_out;  // else the run makes its whole output
    } cases[] = {
        // The block whose text finds no room is lost, and every block after
        // it; the walking thread stops at its next block of trace.
        {"trace expanders", {{"ZEM_FAIL_NEW_AT_LEAST", large}, {"ZEM_FAIL_NEW_AFTER", "1"}}, true},
        // A worker's run that finds no memory, as it opens its sinks, on
        // the way or as it closes them, fails alone, and the walking thread
        // walks it again.
        {"workers of the parallel walk", {{"ZEM_FAIL_NEW_BELOW", large}, {"ZEM_FAIL_NEW_AFTER", "8"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.file("zem.log"));
        std::filesystem::remove(dir.file("failed"));
        std::vector<std::pair<std::string, std::string>> environment = {
            {"LD_PRELOAD", ZEM_FAILING_NEW_PATH}, {"ZEM_FAIL_NEW_ON", "others"}, {"ZEM_FAIL_NEW_REPORT", "failed"}};
        environment.insert(environment.end(), c.failing.begin(), c.failing.end());
        const CliRun run = zem_test::run_zem_rd(dir, {"solids.zem"}, environment);
        const std::string trace = zem_test::read_file(dir.file("zem.log"));
        if (c.runs_out) {
            EXPECT_GT(failed_requests(dir), 0);
            EXPECT_EQ(run.status, 1);
            ASSERT_TRUE(run.err.ends_with(out_of_memory)) << run.err;
            EXPECT_TRUE(is_prefix(run.err.substr(0, run.err.size() - out_of_memory.size()), whole.messages)) << run.err;
            EXPECT_LT(run.out.size(), whole.scene.size());
            EXPECT_TRUE(is_prefix(run.out, whole.scene)) << "the scene text is not the beginning of the whole";
            EXPECT_LT(trace.size(), whole.trace.size());
            EXPECT_TRUE(is_prefix(trace, whole.trace)) << "zem.log is not the beginning of the trace";
        } else {
            if (zem::walkers_for_cores(zem::usable_cores()) > 0) {
                EXPECT_GT(failed_requests(dir), 0) << "no worker ran out";
            }
            EXPECT_EQ(run.status, 0);
            EXPECT_TEXT(run.err, whole.messages);
            EXPECT_TEXT(run.out, whole.scene);
            EXPECT_TRUE(trace == whole.trace) << "the trace differs";
        }
    }
}

}  // namespace
