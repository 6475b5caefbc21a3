#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "scenes.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// Reads a trace and accounts for every data byte of every traced chunk:
// each belongs to a value line of the chunk (by the size of its type) or to
// a child's block. Returns the chunks where bytes are left over or missing,
// as "start: difference"; empty when every chunk was decoded exactly.
std::string chunks_not_read_exactly(std::string_view trace) {
    struct Open {
        std::size_t level;
        std::string start;
        long long unread;
    };
    std::vector<Open> open;
    std::string report;
    auto close_from = [&](std::size_t level) {
        for (; !open.empty() && open.back().level >= level; open.pop_back()) {
            if (open.back().unread != 0) report += open.back().start + ": " + std::to_string(open.back().unread) + "\n";
        }
    };
    auto starts = [](std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; };
    bool in_dump = false;
    for (std::size_t begin = 0; begin < trace.size();) {
        std::size_t end = trace.find('\n', begin);
        if (end == std::string_view::npos) end = trace.size();
        const std::string_view line = trace.substr(begin, end - begin);
        begin = end + 1;
        const std::size_t level =
            line.find_first_not_of('\t') == std::string_view::npos ? line.size() : line.find_first_not_of('\t');
        const std::string_view rest = line.substr(level);
        if (rest.empty()) continue;
        if (starts(rest, "identifier  : ")) {
            close_from(level);
            open.push_back({level, "", 0});
        } else if (open.empty()) {
            report += "line outside every chunk: " + std::string(line) + "\n";
        } else if (starts(rest, "start       : ")) {
            open.back().start = std::string(rest.substr(14));
        } else if (starts(rest, "end         : ")) {
        } else if (starts(rest, "len         : ")) {
            const long long len = std::stoll(std::string(rest.substr(14)), nullptr, 16);
            open.back().unread = len - 6;
            if (open.size() > 1) open[open.size() - 2].unread -= len;
        } else if (rest == "raw data:") {
            in_dump = true;
        } else if (rest == "decoded data:") {
            in_dump = false;
        } else if (!in_dump && !starts(rest, "        ")) {  // a value line; a Matrix's rows 2 to 4 start with blanks
            close_from(level);
            long long size = 0;
            if (starts(rest, "Byte: "))
                size = 1;
            else if (starts(rest, "Word: "))
                size = 2;
            else if (starts(rest, "DWord: "))
                size = 4;
            else if (starts(rest, "Double: "))
                size = 8;
            else if (starts(rest, "DVector: "))
                size = 24;
            else if (starts(rest, "DVector_UV: "))
                size = 16;
            else if (starts(rest, "Matrix: "))
                size = 96;
            else if (starts(rest, "String: (")) {
                const long long length = std::stoll(std::string(rest.substr(9)));
                size = 1 + length + (length % 2 == 0 ? 1 : 0);
            } else {
                report += "unexpected line: " + std::string(line) + "\n";
            }
            if (!open.empty()) open.back().unread -= size;
        }
    }
    close_from(0);
    return report;
}

// The benchmark scenes must be real scenes, or the benchmark measures
// something else: small ones of each kind decode in full. Every chunk the
// generator wrote has a block of its own in the trace (a container that a
// walk skipped would hide its children's) and is read exactly, value by
// value; every object statement (a block that opens with the object's
// name) or declaration is in the scene text; nothing is reported.
struct SceneCase {
    const char* name;
    zem_bench::Scene scene;
    std::string_view statement;  // what starts each counted statement
};

TEST(BenchmarkScenes, SmallScenesDecodeInFull) {
    const SceneCase cases[] = {
        {"mesh", zem_bench::mesh_scene(6), "\n{\n// "},
        {"solids", zem_bench::solids_scene(24), "\n{\n// "},
        {"materials", zem_bench::materials_scene(54), "#declare "},
        {"csg", zem_bench::csg_scene(5, 17), "\n{\n// "},
    };
    for (const SceneCase& c : cases) {
        const zem::TranslationResult run = zem::translate_bytes(c.scene.bytes);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_TEXT(run.messages, std::string(zem_test::banner) +
                                      "Zem File version: 0100\nPovray Section version: 0100\n"
                                      "Modeller Section version: 0100\nModeller Name: zem_gen benchmark scenes\n");
        EXPECT_EQ(occurrences(run.trace, "identifier  : "), c.scene.chunks) << c.name;
        EXPECT_EQ(chunks_not_read_exactly(run.trace), "") << c.name;
        std::string_view counted = run.scene;
        if (c.statement != "#declare ") {  // objects: after the declarations they refer to
            const std::size_t objects = counted.find("// Object Section");
            ASSERT_NE(objects, std::string_view::npos) << c.name;
            counted = counted.substr(objects);
        }
        EXPECT_EQ(occurrences(counted, c.statement), c.scene.statements) << c.name;
        EXPECT_EQ(occurrences(run.scene, "unknown_token"), 0u) << c.name;
    }
}

// The same arguments give the same bytes: no state survives from one
// scene to the next, and nothing depends on memory left uninitialised.
TEST(BenchmarkScenes, SameArgumentsSameBytes) {
    EXPECT_EQ(zem_bench::materials_scene(60).bytes, zem_bench::materials_scene(60).bytes);
    EXPECT_EQ(zem_bench::checksum(zem_bench::csg_scene(3, 9).bytes),
              zem_bench::checksum(zem_bench::csg_scene(3, 9).bytes));
    EXPECT_NE(zem_bench::checksum(zem_bench::mesh_scene(4).bytes), zem_bench::checksum(zem_bench::mesh_scene(5).bytes));
}

// The generator as bench/run and the README call it: --help is asked for
// and answered on standard output with status 0, a wrong call gets the
// usage on standard error and status 2, and a scene written to a file is
// the scene the tests generate, with its size on the line printed.
TEST(ZemGen, CommandLine) {
    zem_test::TempDir dir;
    const std::string gen = zem_test::shell_quoted(ZEM_GEN_PATH);
    for (const char* help : {" --help", " -h"}) {
        const zem_test::CliRun run = zem_test::run_in(dir, gen + help);
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: zem_gen mesh ", 0), 0u) << help << ": " << run.out;
        EXPECT_EQ(run.err, "") << help;
    }
    for (const char* wrong : {"", " solids", " cube scene.zem", " --version"}) {
        const zem_test::CliRun run = zem_test::run_in(dir, gen + wrong);
        EXPECT_EQ(run.status, 2) << "zem_gen" << wrong;
        EXPECT_EQ(run.out, "") << "zem_gen" << wrong;
        EXPECT_EQ(run.err.rfind("usage: zem_gen mesh ", 0), 0u) << "zem_gen" << wrong << ": " << run.err;
    }
    EXPECT_FALSE(dir.exists("scene.zem"));

    const zem_test::CliRun solids = zem_test::run_in(dir, gen + " solids scene.zem 12");
    ASSERT_EQ(solids.status, 0) << solids.err;
    const std::vector<std::uint8_t> expected = zem_bench::solids_scene(12).bytes;
    const std::string written = zem_test::read_file(dir.file("scene.zem"));
    EXPECT_TRUE(written == std::string(expected.begin(), expected.end()));
    EXPECT_EQ(solids.out.rfind("scene.zem " + std::to_string(expected.size()) + " bytes, ", 0), 0u) << solids.out;
}

}  // namespace
