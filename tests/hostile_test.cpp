// Hostile input: every file, however damaged, must end the run by itself,
// quickly, with status 0, or with status 1 where the scene's budget stopped
// it, the trace stopped at its own or the file is no ZEM file, and with
// scene text and trace each inside its budget; and so must its translation
// for POV-Ray 3.7, with the same trace and messages, and its translation
// without a trace, with the same scene text and messages. The sanitizer
// build of these tests is what catches a bad read or an overflow on the
// way.
//
// The damaged files are made from whole, valid scenes (the scene of every
// chunk kind in tests/data) by flipping bits, cutting them
// short, overwriting words with 65535 and length fields with absurd values,
// and from random bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "walk/trace.h"
#include "driver/driver.h"
#include "output/sink.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Root {
    std::string name;
    std::string description;
    Bytes bytes;
    std::string scene;  // its whole translation's scene text
};

// Every whole scene description of tests/data, compiled: between them they
// hold every chunk kind and every place where a String is read.
const std::vector<Root>& roots() {
    static const std::vector<Root> all = [] {
        std::vector<Root> found;
        for (const auto& entry : std::filesystem::directory_iterator(ZEM_TEST_SOURCE_DIR "/data")) {
            if (entry.path().extension() != ".zemt") continue;
            const std::string description = zem_test::read_file(entry.path().string());
            Bytes bytes = zem_test::zem_bytes(description);
            std::string scene = zem::translate_bytes(bytes).scene;
            found.push_back({entry.path().filename().string(), description, std::move(bytes), std::move(scene)});
        }
        std::sort(found.begin(), found.end(), [](const Root& a, const Root& b) { return a.name < b.name; });
        return found;
    }();
    return all;
}

// The slowest case and the largest output met so far, for the record.
struct Extremes {
    double slowest_ms = 0;
    std::string slowest_case;
    std::uint64_t largest_trace = 0;
    std::string largest_case;
};
Extremes extremes;

// Translates one damaged file and checks how the run ended, and the runs for
// POV-Ray 3.7 and without a trace beside it. Returns false (after
// reporting) on the first case that fails, so that a fault shows once
// rather than ten thousand times.
// How often a damaged file is also made into glTF: the meshes and the
// booleans take some milliseconds (many more under the sanitizers, where
// CGAL's exact numbers are slow), so a sample of the cases of every kind of
// damage rather than every one: one case in `gltf_stride`.
enum class IntoGltf { no, yes };
#ifdef ZEM_SANITIZED
constexpr std::size_t gltf_stride = 256;
#else
constexpr std::size_t gltf_stride = 16;
#endif
IntoGltf sampled(std::size_t case_number) { return case_number % gltf_stride == 0 ? IntoGltf::yes : IntoGltf::no; }

bool ends_cleanly(const Bytes& bytes, const std::string& what, IntoGltf into_gltf = IntoGltf::yes) {
    const auto started = std::chrono::steady_clock::now();
    const zem::TranslationResult run = zem::translate_bytes(bytes);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (ms > extremes.slowest_ms) {
        extremes.slowest_ms = ms;
        extremes.slowest_case = what;
    }
    if (run.trace.size() > extremes.largest_trace) {
        extremes.largest_trace = run.trace.size();
        extremes.largest_case = what;
    }
    const std::uint64_t budget = zem::output_budget_for(bytes.size());
    if (const std::string fault = zem_test::end_fault(run, budget, budget); !fault.empty()) {
        ADD_FAILURE() << what << ": " << fault;
        return false;
    }
    const zem::TranslationResult pov37 = zem::translate_bytes_for_pov37(bytes);
    if (const std::string fault = zem_test::pov37_fault(budget, budget, run, pov37); !fault.empty()) {
        ADD_FAILURE() << what << ", for POV-Ray 3.7: " << fault;
        return false;
    }
    zem::TranslationSettings untraced;
    untraced.trace = false;
    if (const std::string fault = zem_test::untraced_fault(run, zem::translate_bytes(bytes, untraced));
        !fault.empty()) {
        ADD_FAILURE() << what << ", without a trace: " << fault;
        return false;
    }
    if (into_gltf == IntoGltf::no) return true;
    zem::TranslationSettings gltf;
    gltf.target = zem::SceneTarget::gltf;
    gltf.mesh_threads = 0;
    if (const std::string fault = zem_test::gltf_fault(budget, budget, run, zem::translate_bytes(bytes, gltf));
        !fault.empty()) {
        ADD_FAILURE() << what << ", into glTF: " << fault;
        return false;
    }
    for (const zem::SceneTarget target : {zem::SceneTarget::obj, zem::SceneTarget::stl}) {
        gltf.target = target;
        const zem::TranslationResult meshes = zem::translate_bytes(bytes, gltf);
        if (const std::string fault = zem_test::mesh_file_fault(budget, budget, run, meshes, target); !fault.empty()) {
            ADD_FAILURE() << what << (target == zem::SceneTarget::obj ? ", into OBJ: " : ", into STL: ") << fault;
            return false;
        }
    }
    return true;
}

// The same file with --salvage, against the run without it
// (zem_test::salvage_fault) and the undamaged file's scene text, and for
// POV-Ray 3.7 beside it.
bool salvage_ends_cleanly(const Bytes& bytes, const std::string& what, const std::string& undamaged) {
    zem::TranslationSettings settings;
    settings.salvage = true;
    const zem::TranslationResult run = zem::translate_bytes(bytes, settings);
    settings.target = zem::SceneTarget::pov37;
    const zem::TranslationResult pov37 = zem::translate_bytes(bytes, settings);
    const std::uint64_t budget = zem::output_budget_for(bytes.size());
    std::string fault = zem_test::salvage_fault(zem::translate_bytes(bytes), run, &undamaged);
    if (fault.empty() && (run.scene.size() > budget || run.trace.size() > budget)) fault = "past the budget";
    if (fault.empty()) fault = zem_test::pov37_fault(budget, budget, run, pov37);
    if (fault.empty() && pov37.status == 2 && !zem_test::braces_balance(pov37.scene)) fault = "3.7 braces left open";
    if (!fault.empty()) {
        ADD_FAILURE() << what << ", with --salvage: " << fault;
        return false;
    }
    return true;
}

void record_extremes() {
    ::testing::Test::RecordProperty("slowest_case", extremes.slowest_case);
    ::testing::Test::RecordProperty("slowest_case_ms", std::to_string(extremes.slowest_ms));
    ::testing::Test::RecordProperty("largest_trace_case", extremes.largest_case);
    ::testing::Test::RecordProperty("largest_trace_bytes", std::to_string(extremes.largest_trace));
    std::printf("slowest case: %s, %.1f ms; largest trace: %s, %llu bytes\n", extremes.slowest_case.c_str(),
                extremes.slowest_ms, extremes.largest_case.c_str(),
                static_cast<unsigned long long>(extremes.largest_trace));
    extremes = {};
}

std::string case_name(const Root& root, const char* damage, std::uint64_t at) {
    return root.name + ", " + damage + " at " + std::to_string(at);
}

void put_dword(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The start of every chunk that a translation of the whole file opens, read
// off its trace.
std::vector<std::size_t> chunk_starts(const Bytes& bytes) {
    const zem::TranslationResult run = zem::translate_bytes(bytes);
    std::vector<std::size_t> starts;
    const std::string field = "start       : ";
    for (std::size_t at = run.trace.find(field); at != std::string::npos; at = run.trace.find(field, at + 1)) {
        starts.push_back(std::stoul(run.trace.substr(at + field.size(), 8), nullptr, 16));
    }
    return starts;
}

TEST(HostileInput, TheRootsAreWholeScenes) {
    ASSERT_FALSE(roots().empty());
    for (const Root& root : roots()) {
        const zem::TranslationResult run = zem::translate_bytes(root.bytes);
        EXPECT_EQ(run.status, 0) << root.name;
        EXPECT_EQ(run.messages.find("!!"), std::string::npos) << root.name << ":\n" << run.messages;
        EXPECT_GT(chunk_starts(root.bytes).size(), 10u) << root.name;
    }
}

// Every bit of every byte flipped, one bit position of the even or the odd
// bytes to a test, so that the sixteen run side by side (each well within
// the time a test may take under the sanitizers).
class EveryBitFlipped : public ::testing::TestWithParam<int> {};

TEST_P(EveryBitFlipped, EndsCleanly) {
    const int bit = GetParam() % 8;
    const auto first = static_cast<std::size_t>(GetParam() / 8);
    for (const Root& root : roots()) {
        for (std::size_t at = first; at < root.bytes.size(); at += 2) {
            Bytes damaged = root.bytes;
            damaged[at] ^= static_cast<std::uint8_t>(1u << bit);
            if (!ends_cleanly(damaged, case_name(root, ("bit " + std::to_string(bit) + " flipped").c_str(), at),
                              sampled(at / 2)))
                return;
        }
    }
    record_extremes();
}

INSTANTIATE_TEST_SUITE_P(HostileInput, EveryBitFlipped, ::testing::Range(0, 16));

// Cut short at every length, once as it is (no longer a ZEM file: its first
// header claims more than there is, which --salvage translates as far as it
// is whole) and once with that header mended, so that the walk goes on
// into chunks, values and Strings that run off the end.
TEST(HostileInput, EveryTruncation) {
    for (const Root& root : roots()) {
        for (std::size_t length = 0; length < root.bytes.size(); ++length) {
            Bytes damaged(root.bytes.begin(), root.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            if (!ends_cleanly(damaged, case_name(root, "cut", length))) return;
            if (!salvage_ends_cleanly(damaged, case_name(root, "cut", length), root.scene)) return;
            put_dword(damaged, 2, static_cast<std::uint32_t>(length));
            if (!ends_cleanly(damaged, case_name(root, "cut and mended", length))) return;
        }
    }
    record_extremes();
}

// Every Word, wherever it lies, read as 65535: counts, orders and flags then
// ask for values that run past the chunk and past the end of the file.
// The places go to four tests by their offset, so that they run side by
// side: a Word of 65535 often asks for as much output as the budget allows.
class EveryWordAs65535 : public ::testing::TestWithParam<int> {};

TEST_P(EveryWordAs65535, EndsCleanly) {
    const auto shard = static_cast<std::size_t>(GetParam());
    for (const Root& root : roots()) {
        for (std::size_t at = shard; at + 1 < root.bytes.size(); at += 4) {
            Bytes damaged = root.bytes;
            damaged[at] = damaged[at + 1] = 0xFF;
            if (!ends_cleanly(damaged, case_name(root, "word 65535", at), sampled(at / 4))) return;
        }
    }
    record_extremes();
}

INSTANTIATE_TEST_SUITE_P(HostileInput, EveryWordAs65535, ::testing::Range(0, 4));

TEST(HostileInput, AbsurdLengthFields) {
    std::size_t case_number = 0;
    for (const Root& root : roots()) {
        for (const std::size_t start : chunk_starts(root.bytes)) {
            // Absurd lengths, and lengths a little or much off the true one.
            const std::uint32_t stored = root.bytes[start + 2] | root.bytes[start + 3] << 8 |
                                         root.bytes[start + 4] << 16 | std::uint32_t{root.bytes[start + 5]} << 24;
            for (const std::uint32_t length : {0u, 1u, 2u, 3u, 4u, 5u, 0x7FFFFFFFu, 0xFFFFFFFAu, 0xFFFFFFFFu,
                                               stored - 1, stored + 1, stored - 8, stored + 8, 2 * stored}) {
                Bytes damaged = root.bytes;
                put_dword(damaged, start + 2, length);
                const std::string what = case_name(root, ("length " + std::to_string(length)).c_str(), start);
                if (!ends_cleanly(damaged, what, sampled(case_number++)) ||
                    !salvage_ends_cleanly(damaged, what, root.scene))
                    return;
            }
        }
    }
    record_extremes();
}

// Random bytes, raw, and as the data of chunks of every kind that the roots
// hold, inside a whole file. The cases go to four tests by their number, so
// that they run side by side: a case whose counts ask for the most writes
// both budgets full, 128 MiB of scene text and trace, and the runs for
// POV-Ray 3.7 and without a trace beside it. Each test draws every case, so
// that the cases stay those of one stream of random numbers.
class RandomBytes : public ::testing::TestWithParam<int> {};

TEST_P(RandomBytes, EndsCleanly) {
    const int shard = GetParam();
    std::mt19937 random(20261222);
    std::vector<std::uint16_t> identifiers;
    for (const Root& root : roots()) {
        for (const std::size_t start : chunk_starts(root.bytes)) {
            identifiers.push_back(static_cast<std::uint16_t>(root.bytes[start] | root.bytes[start + 1] << 8));
        }
    }
    std::sort(identifiers.begin(), identifiers.end());
    identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
    ASSERT_FALSE(identifiers.empty());

    const auto random_bytes = [&random](std::size_t count) {
        Bytes bytes(count);
        for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
        return bytes;
    };
    for (int i = 0; i < 500; ++i) {
        const Bytes bytes = random_bytes(random() % 512);
        if (i % 4 == shard && !ends_cleanly(bytes, "raw random bytes " + std::to_string(i), sampled(i / 4))) return;
    }
    const char* sections[] = {"GLOBALSECTION", "ENVIRONMENTSECTION", "CAMERASECTION", "MATERIALSECTION",
                              "OBJECTSECTION"};
    for (int i = 0; i < 2000; ++i) {
        std::string body;
        for (int child = 0; child < 3; ++child) {
            body += "chunk " + std::to_string(identifiers[random() % identifiers.size()]) + " { bytes";
            for (const std::uint8_t byte : random_bytes(random() % 200)) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", byte);
                body += hex;
            }
            body += " }\n";
        }
        if (i % 4 != shard) continue;
        const std::string description = zem_test::file_with_section(sections[i % 5], body);
        if (!ends_cleanly(zem_test::zem_bytes(description), "random chunks " + std::to_string(i), sampled(i / 4)))
            return;
    }
    record_extremes();
}

INSTANTIATE_TEST_SUITE_P(HostileInput, RandomBytes, ::testing::Range(0, 4));

// A million unions, each the only member of the one above it: 14 MB. The
// walk goes down to its depth limit and every level traces the whole chain
// below it, so the trace would pass its budget many times over; it stops
// there, and the walk goes on to the end of the file, writing the scene
// text of a run without a trace. That budget is 14 GiB for a file of this
// size, which takes the real binary seconds to write (and the sanitizer
// build most of a minute), so the trace here is held to 256 MiB: the same
// paths, a smaller limit. How deep the walk itself goes, with the trace
// closed, the object tests show.
TEST(HostileInput, MillionLevelsOfNesting) {
    constexpr std::uint32_t levels = 1'000'000;
    constexpr std::uint32_t level_size = 14;  // union header, empty name, group header
    Bytes chain;
    const auto put = [&chain](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) chain.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t rest = (levels - level) * level_size;
        put(280, 2);  // union
        put(rest, 4);
        put(0, 2);       // its empty name and the pad byte
        put(0x4200, 2);  // the group of its members
        put(rest - 8, 4);
    }
    Bytes file = zem_test::zem_bytes(zem_test::file_with_section("OBJECTSECTION", "bytes 00"));
    file.pop_back();  // the placeholder byte; the chain goes in its place
    file.insert(file.end(), chain.begin(), chain.end());
    for (const std::size_t start : {std::size_t{0}, std::size_t{8}, std::size_t{22}}) {
        put_dword(file, start + 2, static_cast<std::uint32_t>(file.size() - start));
    }
    constexpr std::uint64_t trace_budget = std::uint64_t{256} << 20;
    zem::TranslationSettings settings;
    settings.trace_budget = trace_budget;
    const zem::TranslationResult run = zem::translate_bytes(file, settings);
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.messages, std::string(zem_test::banner) + "Zem File version: 0001\nPovray Section version: 0001\n" +
                                  std::string(zem_test::trace_limit_message));
    EXPECT_LE(run.trace.size(), trace_budget);
    EXPECT_GT(run.trace.size(), trace_budget - 4096);
    EXPECT_EQ(run.trace_level, 0);
    EXPECT_EQ(run.scene.rfind("// scene\n// Object Section\nunion \n{\n// \n", 0), 0u) << run.scene.substr(0, 200);
    settings.trace = false;
    EXPECT_TEXT(run.scene, zem::translate_bytes(file, settings).scene);
}

// Every String of a description replaced by `text`, written as a
// description literal.
std::string with_every_string(const std::string& description, const std::string& text) {
    std::string literal = "string \"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            literal += hex;
        } else {
            literal += c;
        }
    }
    literal += '"';
    static const std::regex string_value(R"(string "([^"\\]|\\.)*")");
    return std::regex_replace(description, string_value, literal);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    if (begin < text.size()) lines.push_back(text.substr(begin));
    return lines;
}

// Names and texts from a file reach the scene text as comments, as
// identifiers, in #declare heads and as quoted texts. Whatever they hold,
// they may not add a line, a directive or an open quotation of their own:
// with every String of every root replaced by a hostile one, the scene text
// has the lines of the same scene with plain names, the same directives on
// the same lines, and quotes that balance. The same holds for the text for
// POV-Ray 3.7.
TEST(HostileInput, NamesCannotWriteSceneTextOfTheirOwn) {
    const std::string hostile_names[] = {
        "a\n#include \"evil.inc\"\nb",
        "\r#declare Ball = sphere { 0, 1 }\r",
        "\"; #end \\",
        "x\\\"\n}",
        "name\\",
        "\\\\\"",
        "} } #version 3.7; {",
        "// */ /* \n",
        "\x01\x1B[2J\x7F\xFF\xE2\x80\xA8",
        "#fopen F \"/etc/passwd\" read",
    };
    const auto expect_lines_like = [](const std::string& text, const std::vector<std::string>& plain_lines,
                                      const std::string& version_line, const std::string& what) {
        const std::vector<std::string> lines = lines_of(text);
        ASSERT_EQ(lines.size(), plain_lines.size()) << what << ":\n" << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string where = what + ", line " + std::to_string(i + 1) + ": " + lines[i];
            EXPECT_EQ(lines[i].starts_with("#"), plain_lines[i].starts_with("#")) << where;
            EXPECT_TRUE(!lines[i].starts_with("#") || lines[i].starts_with("#declare ") || lines[i] == version_line)
                << where;
            EXPECT_TRUE(zem_test::quotes_balance(lines[i])) << where;
        }
    };
    for (const Root& root : roots()) {
        const Bytes plain_bytes = zem_test::zem_bytes(with_every_string(root.description, "Name"));
        const std::vector<std::string> plain_lines = lines_of(zem::translate_bytes(plain_bytes).scene);
        const std::vector<std::string> plain_pov37_lines = lines_of(zem::translate_bytes_for_pov37(plain_bytes).scene);
        for (const std::string& name : hostile_names) {
            const std::string what = root.name + " with every String " + ::testing::PrintToString(name);
            const Bytes bytes = zem_test::zem_bytes(with_every_string(root.description, name));
            const zem::TranslationResult hostile = zem::translate_bytes(bytes);
            EXPECT_EQ(hostile.status, 0) << what;
            expect_lines_like(hostile.scene, plain_lines, "", what);
            const zem::TranslationResult pov37 = zem::translate_bytes_for_pov37(bytes);
            expect_lines_like(pov37.scene, plain_pov37_lines, "#version 3.7;", what + ", for POV-Ray 3.7");
            const std::uint64_t budget = zem::output_budget_for(bytes.size());
            const std::string fault = zem_test::pov37_fault(budget, budget, hostile, pov37);
            EXPECT_TRUE(fault.empty()) << what << ", for POV-Ray 3.7: " << fault;
        }
    }
}

}  // namespace
