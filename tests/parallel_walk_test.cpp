// The parallel walk writes what the walk on one thread writes, byte for
// byte: scene text, trace, messages and status, whatever the settings,
// wherever the budget of the scene text or of the trace runs out, with a
// trace or without, and however the file is damaged.
// Small settings (runs of one child, long children of a few hundred bytes)
// make the small files here take every road of the walk: runs on workers,
// children on the walking thread with walks of their own, and runs walked
// again where the budget ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "emit/scene_writer.h"
#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/parallel_walk.h"
#include "walk/translation.h"
#include "walk/walk_state.h"
#include "driver/driver.h"
#include "output/sink.h"
#include "scenes.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr zem::ParallelWalkSettings one_thread{0, 1, 1};

struct Setting {
    const char* name;
    zem::ParallelWalkSettings settings;
};

const Setting parallel_settings[] = {
    {"runs of one child", {3, 1, UINT32_MAX}},
    {"short runs, children of 300 bytes on the walking thread", {3, 100, 300}},
    {"one worker, longer runs", {1, 2000, UINT32_MAX}},
    {"every child on the walking thread", {2, 1, 1}},
};

struct Input {
    std::string name;
    Bytes bytes;
};

// Scenes of every chunk kind, the examples, and small benchmark scenes:
// long lists of children in each of the walks that go parallel.
const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        std::vector<Input> found;
        const auto add_descriptions = [&](const std::string& folder) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                if (entry.path().extension() != ".zemt") continue;
                found.push_back({entry.path().filename().string(),
                                 zem_test::zem_bytes(zem_test::read_file(entry.path().string()))});
            }
        };
        add_descriptions(ZEM_TEST_SOURCE_DIR "/data");
        add_descriptions(ZEM_EXAMPLES_DIR);
        found.push_back({"mesh", zem_bench::mesh_scene(300).bytes});
        found.push_back({"solids", zem_bench::solids_scene(200).bytes});
        found.push_back({"materials", zem_bench::materials_scene(150).bytes});
        found.push_back({"csg", zem_bench::csg_scene(6, 60).bytes});
        return found;
    }();
    return all;
}

// A translation with these settings but for its walk.
zem::TranslationResult translate_with(const zem::ParallelWalkSettings& walk, const Bytes& bytes,
                                      zem::TranslationSettings settings) {
    settings.parallel_walk = walk;
    return zem::translate_bytes(bytes, settings);
}

zem::TranslationResult translate_with(const zem::ParallelWalkSettings& walk, const Bytes& bytes,
                                      std::uint64_t scene_budget, std::uint64_t trace_budget, bool pov37 = false) {
    zem::TranslationSettings settings;
    settings.scene_budget = scene_budget;
    settings.trace_budget = trace_budget;
    settings.target = pov37 ? zem::SceneTarget::pov37 : zem::SceneTarget::exact;
    return translate_with(walk, bytes, settings);
}

::testing::AssertionResult same_run(const zem::TranslationResult& parallel, const zem::TranslationResult& alone) {
    if (parallel.status != alone.status) {
        return ::testing::AssertionFailure() << "status " << parallel.status << ", alone " << alone.status;
    }
    for (const auto& [what, a, b] :
         {std::tuple{"scene text", &parallel.scene, &alone.scene}, std::tuple{"trace", &parallel.trace, &alone.trace},
          std::tuple{"messages", &parallel.messages, &alone.messages}}) {
        const ::testing::AssertionResult same = zem_test::same_text(*a, *b);
        if (!same) return ::testing::AssertionFailure() << what << ": " << same.message();
    }
    return ::testing::AssertionSuccess();
}

TEST(ParallelWalk, WritesWhatOneThreadWrites) {
    zem::TranslationSettings untraced;
    untraced.trace = false;
    for (const Input& input : inputs()) {
        const zem::TranslationResult alone = translate_with(one_thread, input.bytes, UINT64_MAX, UINT64_MAX);
        ASSERT_EQ(alone.status, 0) << input.name;
        const zem::TranslationResult alone_untraced = translate_with(one_thread, input.bytes, untraced);
        ASSERT_EQ(alone_untraced.scene, alone.scene) << input.name;
        for (const Setting& setting : parallel_settings) {
            EXPECT_TRUE(same_run(translate_with(setting.settings, input.bytes, UINT64_MAX, UINT64_MAX), alone))
                << input.name << ", " << setting.name;
            EXPECT_TRUE(same_run(translate_with(setting.settings, input.bytes, untraced), alone_untraced))
                << input.name << ", " << setting.name << ", without a trace";
        }
    }
}

TEST(ParallelWalk, WritesWhatOneThreadWritesForPovRay37) {
    for (const Input& input : inputs()) {
        const std::uint64_t budget = zem::output_budget_for(input.bytes.size());
        const zem::TranslationResult alone = translate_with(one_thread, input.bytes, budget, budget, true);
        EXPECT_TRUE(same_run(translate_with(parallel_settings[1].settings, input.bytes, budget, budget, true), alone))
            << input.name;
    }
}

// Every budget from nothing to the whole, of the scene text with the trace
// unlimited, of the scene text without a trace, and of the trace with the
// scene text unlimited: the run stops at the same byte of scene text, or
// its trace at the same byte of trace, as the walk on one thread, with the
// same message at the same place, whether the budget ends inside a run,
// just at its end or between runs. Where the trace stops, the runs in
// flight behind it were made with a trace, and keep their scene text alone.
// Five spheres make a few kilobytes; budgets across a benchmark scene of
// every solid, a sample of them.
TEST(ParallelWalk, StopsWhereOneThreadStopsAtEveryBudget) {
    std::string spheres;
    for (int i = 0; i < 5; ++i) {
        spheres += "chunk 239 { string \"Ball" + std::to_string(i) + "\" dvector 1 2 3 double 0.5 }\n";
    }
    const struct {
        Bytes bytes;
        std::uint64_t step;
    } cases[] = {{zem_test::zem_bytes(zem_test::file_with_section("OBJECTSECTION", spheres)), 1},
                 {zem_bench::solids_scene(12).bytes, 97}};
    enum class Swept { scene, scene_without_trace, trace };
    const struct {
        const char* name;
        Swept swept;
    } budgets[] = {{"scene budget", Swept::scene},
                   {"scene budget without a trace", Swept::scene_without_trace},
                   {"trace budget", Swept::trace}};
    for (const auto& [bytes, step] : cases) {
        const zem::TranslationResult whole = translate_with(one_thread, bytes, UINT64_MAX, UINT64_MAX);
        for (const auto& [name, swept] : budgets) {
            const std::uint64_t total = swept == Swept::trace ? whole.trace.size() : whole.scene.size();
            for (const Setting& setting : {parallel_settings[0], parallel_settings[1]}) {
                for (std::uint64_t budget = 0; budget <= total + 1; budget += step) {
                    zem::TranslationSettings settings;
                    settings.scene_budget = swept == Swept::trace ? UINT64_MAX : budget;
                    settings.trace_budget = swept == Swept::trace ? budget : UINT64_MAX;
                    settings.trace = swept != Swept::scene_without_trace;
                    const zem::TranslationResult alone = translate_with(one_thread, bytes, settings);
                    ASSERT_EQ(alone.status, budget < total ? 1 : 0) << name << ", budget " << budget << " of " << total;
                    ASSERT_TRUE(same_run(translate_with(setting.settings, bytes, settings), alone))
                        << setting.name << ", " << name << " " << budget << " of " << total;
                }
            }
        }
    }
}

// A worker holds only so much of a run: a run whose children make more is
// walked again on the walking thread, with the same result. A sphere with
// a child of 20 kB makes some 200 kB of trace.
TEST(ParallelWalk, ARunTooLargeForAWorkerIsWalkedAgain) {
    std::string child = "chunk 0x0999 { bytes";
    for (int i = 0; i < 20000; ++i) child += " 5A";
    child += " }";
    std::string body;
    for (int i = 0; i < 6; ++i) body += "chunk 239 { string \"Ball\" dvector 1 2 3 double 0.5 " + child + " }\n";
    const Bytes bytes = zem_test::zem_bytes(zem_test::file_with_section("OBJECTSECTION", body));
    const zem::TranslationResult alone = translate_with(one_thread, bytes, UINT64_MAX, UINT64_MAX);
    ASSERT_EQ(alone.status, 0);
    for (const std::uint64_t most_run_output : {std::uint64_t{1000}, std::uint64_t{150000}, std::uint64_t{300000}}) {
        EXPECT_TRUE(same_run(translate_with({3, 1, UINT32_MAX, most_run_output}, bytes, UINT64_MAX, UINT64_MAX), alone))
            << "at most " << most_run_output << " bytes to a run";
    }
}

// Damaged files: cut short anywhere, and with every length field of the
// benchmark scenes' chunks made too long or too short by one.
TEST(ParallelWalk, WritesWhatOneThreadWritesForDamagedFiles) {
    const Bytes whole = zem_bench::materials_scene(40).bytes;
    const auto expect_same = [](const Bytes& bytes, const std::string& what) {
        const zem::TranslationResult alone = translate_with(one_thread, bytes, zem::TranslationSettings{});
        const zem::TranslationResult parallel =
            translate_with(parallel_settings[1].settings, bytes, zem::TranslationSettings{});
        const ::testing::AssertionResult same = same_run(parallel, alone);
        EXPECT_TRUE(same) << what;
        return static_cast<bool>(same);
    };
    for (std::size_t size = 0; size < whole.size(); size += 7) {
        if (!expect_same(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)),
                         "cut at " + std::to_string(size)))
            return;
    }
    for (std::size_t at = 2; at + 4 <= whole.size(); at += 11) {
        for (const int change : {-1, 1, 1 << 20}) {
            Bytes damaged = whole;
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) value |= std::uint32_t{damaged[at + i]} << (8 * i);
            value += static_cast<std::uint32_t>(change);
            for (int i = 0; i < 4; ++i) damaged[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
            if (!expect_same(damaged, "dword at " + std::to_string(at) + " changed by " + std::to_string(change)))
                return;
        }
    }
}

// Translations share nothing: two of different files, with different
// settings, each on a thread of its own with workers of its own, over and
// over at the same time, each write what they write alone, byte for byte.
// One stops its trace a third of the way and its scene text halfway,
// walking runs again where each ends; the other holds its scene text for
// POV-Ray 3.7.
TEST(ParallelWalk, TwoTranslationsAtOnceEachWriteWhatTheyWriteAlone) {
    struct Case {
        std::string name;
        Bytes bytes;
        zem::TranslationSettings settings;
        zem::TranslationResult alone;
        std::string failure;
    };
    Case cases[2];
    cases[0].name = "mesh, budgets at a third of its trace and half its scene text";
    cases[0].bytes = zem_bench::mesh_scene(600).bytes;
    cases[0].settings.parallel_walk = parallel_settings[0].settings;
    const zem::TranslationResult whole = zem::translate_bytes(cases[0].bytes);
    cases[0].settings.scene_budget = whole.scene.size() / 2;
    cases[0].settings.trace_budget = whole.trace.size() / 3;
    cases[1].name = "materials for POV-Ray 3.7";
    cases[1].bytes = zem_bench::materials_scene(300).bytes;
    cases[1].settings.parallel_walk = parallel_settings[1].settings;
    cases[1].settings.target = zem::SceneTarget::pov37;
    for (Case& c : cases) c.alone = zem::translate_bytes(c.bytes, c.settings);
    ASSERT_EQ(cases[0].alone.status, 1);
    ASSERT_TRUE(
        cases[0].alone.messages.ends_with("!! Trace limit reached: zem.log stops here\n!! Output limit reached\n"))
        << cases[0].alone.messages;
    ASSERT_EQ(cases[1].alone.status, 0);
    ASSERT_EQ(cases[1].alone.scene.rfind("#version 3.7;", 0), 0u);

    constexpr int rounds = 25;
    std::latch start(2);
    const auto translate_over_and_over = [&](Case& c) {
        start.arrive_and_wait();
        for (int round = 0; round < rounds && c.failure.empty(); ++round) {
            const ::testing::AssertionResult same = same_run(zem::translate_bytes(c.bytes, c.settings), c.alone);
            if (!same) c.failure = "round " + std::to_string(round) + ": " + same.message();
        }
    };
    std::thread first(translate_over_and_over, std::ref(cases[0]));
    std::thread second(translate_over_and_over, std::ref(cases[1]));
    first.join();
    second.join();
    for (const Case& c : cases) EXPECT_EQ(c.failure, "") << c.name;
}

// Only the walking thread holds the translation's message sink. A decoder
// that writes a message writes it there on the walking thread; on a worker
// it has nowhere to write one, and the message ends the program as the
// fault it is, before a byte of it reaches standard error, where the
// messages go here: standard error holds the fault's line alone (once for
// each worker that reports it before the program ends).
void walk_children_writing_messages(const zem::ParallelWalkSettings& walk, std::string* messages) {
    zem::TranslationSettings settings;
    settings.parallel_walk = walk;
    zem::Translation translation(settings);
    if (messages != nullptr) {
        translation.messages.open(messages);
    } else {
        translation.messages.open(stderr);
    }
    std::string children;
    for (int i = 0; i < 20; ++i) children += "chunk 1 { word 5 } ";
    const Bytes bytes = zem_test::zem_bytes("chunk 0x2000 { " + children + "}");
    zem::open_input_bytes(translation, bytes);
    std::string scene;
    zem::StringSceneSink scene_sink;
    scene_sink.open(&scene, &translation.walk.scene_budget_left);
    const auto writer = zem::make_scene_writer(zem::SceneForm::text, scene_sink);
    translation.walk.scene = writer.get();
    const zem::WalkScope scope(translation.walk);
    const zem::ChunkHeader parent = zem::open_chunk(nullptr);
    zem::walk_children_in_parallel(parent,
                                   [](const zem::ChunkHeader&) { zem::write_message("a decoder's message\n"); });
    zem::close_chunk(parent);
}

TEST(ParallelWalkDeathTest, AMessageFromAWorkerEndsTheProgramAndNeverReachesStandardError) {
    std::string messages;
    walk_children_writing_messages(one_thread, &messages);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "a decoder's message\n";
    EXPECT_EQ(messages, expected);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(walk_children_writing_messages(parallel_settings[0].settings, nullptr),
                 "^(zem_rd: internal error: a worker of the parallel walk wrote a message\n)+$");
}

// The real binary, with the workers of this machine's cores and with one
// core only, writes the files that the walk on one thread writes.
TEST(ParallelWalk, TheBinaryWritesWhatOneThreadWrites) {
    const Bytes bytes = zem_bench::mesh_scene(4000).bytes;
    const zem::TranslationResult alone = translate_with(one_thread, bytes, zem::TranslationSettings{});
    const zem_test::TempDir dir;
    dir.write("mesh.zem", bytes);
    // However many cores the machine has, with the workers its cores give,
    // with three forced, and with two forced onto one core.
    for (const std::string& command :
         {std::string("\"$ZEM_RD\" mesh.zem"), std::string("ZEM_RD_WORKERS=3 \"$ZEM_RD\" mesh.zem"),
          std::string("ZEM_RD_WORKERS=2 taskset -c 0 \"$ZEM_RD\" mesh.zem")}) {
        if (command.find("taskset") != std::string::npos && zem_test::run_in(dir, "command -v taskset").status != 0) {
            if (zem_test::running_in_ci()) ADD_FAILURE() << "taskset is missing";
            continue;
        }
        const zem_test::CliRun run = zem_test::run_script(dir, command + " >scene.pov 2>messages.txt");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_TEXT(zem_test::read_file(dir.file("scene.pov")), alone.scene) << command;
        EXPECT_TRUE(zem_test::read_file(dir.file("zem.log")) == alone.trace) << command << ": zem.log differs";
        EXPECT_TEXT(zem_test::read_file(dir.file("messages.txt")), alone.messages) << command;
    }
}

// Where the system gives no thread at all, as in a container whose limit
// on tasks is reached, the run still writes everything, on its one thread:
// no reading in slices, no workers, no expanders, no writer threads. Run
// in a control group of the pids controller that allows a single task,
// where this machine lets the test make one.
TEST(ParallelWalk, TheBinaryWithoutThreadsWritesWhatOneThreadWrites) {
    const Bytes bytes = zem_bench::mesh_scene(20000).bytes;
    ASSERT_GT(bytes.size(), std::size_t{2} << 20) << "large enough to be read in slices";
    const zem::TranslationResult alone = translate_with(one_thread, bytes, zem::TranslationSettings{});
    const zem_test::TempDir dir;
    dir.write("mesh.zem", bytes);
    const zem_test::CliRun run = zem_test::run_script(dir, R"(
        group=/sys/fs/cgroup/pids/zem-test-$$
        [ -d /sys/fs/cgroup/pids ] || group=/sys/fs/cgroup/zem-test-$$
        mkdir "$group" 2>/dev/null && [ -f "$group/pids.max" ] || { rmdir "$group" 2>/dev/null; exit 77; }
        # LeakSanitizer, in the sanitizer build, needs a thread of its own at exit.
        (echo "$BASHPID" > "$group/cgroup.procs" && echo 1 > "$group/pids.max" &&
         ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$ZEM_RD" mesh.zem >scene.pov 2>messages.txt)
        status=$?
        rmdir "$group"
        exit $status
    )");
    if (run.status == 77) {
        if (zem_test::running_in_ci()) FAIL() << "no control group for the pids controller can be made here";
        GTEST_SKIP() << "no control group for the pids controller can be made here";
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TEXT(zem_test::read_file(dir.file("messages.txt")), alone.messages);
    EXPECT_TEXT(zem_test::read_file(dir.file("scene.pov")), alone.scene);
    EXPECT_TRUE(zem_test::read_file(dir.file("zem.log")) == alone.trace) << "zem.log differs";
}

}  // namespace
