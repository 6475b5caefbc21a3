// --salvage: files cut short and files padded at their end.
//
// Every example and the scene of every chunk kind, cut at every 7th offset
// and padded with 0x00 and 0x1A bytes, against the whole file: the status,
// the report lines (the cut chunks named are the chain of chunks that the
// end of the file cuts, as the whole file's trace shows them: those closed
// first, then at most one left out), braces that balance, and every line of
// the salvaged scene text among the whole file's lines, in order, exactly
// and for POV-Ray 3.7. Then small files for each rule: a cut leaf left out,
// a cut list closed, a list cut in its leading values left out, and so on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zem_test::banner;

zem::TranslationResult translate(const Bytes& bytes, bool salvage, bool pov37 = false) {
    zem::TranslationSettings settings;
    settings.salvage = salvage;
    settings.target = pov37 ? zem::SceneTarget::pov37 : zem::SceneTarget::exact;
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
        found.push_back(
            {"every_kind.zemt", zem_test::zem_bytes(zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt"))});
        return found;
    }();
    return all;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        lines.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// Whether every line of `kept` is a line of `whole`, in the same order.
::testing::AssertionResult lines_in_order(std::string_view kept, std::string_view whole) {
    if (const std::optional<std::string> line = zem_test::line_out_of_order(kept, whole))
        return ::testing::AssertionFailure() << "no line \"" << *line << "\" where it should be";
    return ::testing::AssertionSuccess();
}

// A chunk as the whole file's trace shows it.
struct TracedChunk {
    std::uint64_t start = 0, end = 0;
    std::string kind;  // the name the trace gives its identifier
};

// Every chunk the whole file's trace opens, by start (a chunk walked twice
// shows twice).
std::map<std::uint64_t, TracedChunk> traced_chunks(const std::string& trace) {
    std::map<std::uint64_t, TracedChunk> chunks;
    const std::string identifier = "identifier  : ", start = "start       : ", len = "len         : ";
    for (std::size_t at = trace.find(identifier); at != std::string::npos; at = trace.find(identifier, at + 1)) {
        const std::size_t open = trace.find('(', at), close = trace.find(')', at);
        TracedChunk chunk;
        chunk.kind = trace.substr(open + 1, close - open - 1);
        chunk.start = std::stoull(trace.substr(trace.find(start, at) + start.size(), 8), nullptr, 16);
        chunk.end = chunk.start + std::stoull(trace.substr(trace.find(len, at) + len.size(), 8), nullptr, 16);
        chunks[chunk.start] = chunk;
    }
    return chunks;
}

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// The report line of these chunks, as --salvage writes it.
std::string chunks_line(const std::vector<TracedChunk>& chunks, const std::string& what) {
    std::string line =
        "!! Salvage: " + std::to_string(chunks.size()) + (chunks.size() == 1 ? " chunk " : " chunks ") + what + ": ";
    for (std::size_t i = 0; i < chunks.size() && i < 5; ++i)
        line += (i > 0 ? ", " : "") + chunks[i].kind + " at " + hex(chunks[i].start);
    if (chunks.size() > 5) line += " and " + std::to_string(chunks.size() - 5) + " more";
    return line + "\n";
}

// The lines of the messages that start with "!! Salvage: ", and the others.
std::string salvage_lines(std::string_view messages, bool wanted = true) {
    std::string lines;
    for (const std::string& line : lines_of(messages)) {
        if (line.starts_with(zem_test::salvage_line_start) == wanted) lines += line + "\n";
    }
    return lines;
}

// A scene that loses its global settings gets those that --target=3.7
// gives every scene without them, which the whole file's text does not
// hold: they are set aside before the lines are compared.
std::string without_added_global_settings(const std::string& pov37_text, const std::string& exact_text) {
    const std::string added = "#version 3.7;\nglobal_settings \n{\nassumed_gamma 1.000000 \n}\n";
    if (exact_text.find("global_settings \n") != std::string::npos || !pov37_text.starts_with(added)) return pov37_text;
    return "#version 3.7;\n" + pov37_text.substr(added.size());
}

// One cut of a root, against its whole translation.
void check_cut(const Root& root, std::size_t length, const zem::TranslationResult& whole,
               const zem::TranslationResult& whole_pov37, const std::map<std::uint64_t, TracedChunk>& chunks) {
    SCOPED_TRACE(root.name + " cut to " + std::to_string(length) + " bytes");
    const Bytes bytes(root.bytes.begin(), root.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    const zem::TranslationResult plain = translate(bytes, false);
    const zem::TranslationResult run = translate(bytes, true);
    const zem::TranslationResult pov37 = translate(bytes, true, true);
    EXPECT_EQ(zem_test::salvage_fault(plain, run), "");
    const std::uint64_t budget = zem::output_budget_for(bytes.size());
    EXPECT_EQ(zem_test::pov37_fault(budget, budget, run, pov37), "");
    if (length < 6) {  // not even a whole header: no ZEM file
        EXPECT_TRUE(zem_test::refused_as_no_zem_file(run));
        return;
    }
    if (run.messages.find(zem_test::nothing_whole_line) != std::string::npos) {
        // Cut inside its first section's values: a failure, and what is
        // written of the scene is only what comes before its objects.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(pov37.status, 1);
        EXPECT_EQ(run.scene.find('{'), std::string::npos) << run.scene;
        EXPECT_TRUE(lines_in_order(run.scene, whole.scene)) << run.scene;
        return;
    }
    ASSERT_EQ(run.status, 2) << run.messages;
    ASSERT_EQ(pov37.status, 2) << pov37.messages;

    // The chain of chunks that the end of the file cuts, outermost first,
    // of those whose identifier is in the file: a prefix of it closed,
    // then at most one left out, the one whose scene text would be made
    // up or empty; below that the walk does not go.
    std::vector<TracedChunk> chain;
    for (const auto& [start, chunk] : chunks) {
        if (start + 2 <= length && chunk.end > length) chain.push_back(chunk);
    }
    ASSERT_FALSE(chain.empty());
    const std::string report = salvage_lines(run.messages);
    const std::string lacking = "!! Salvage: the file ends " + std::to_string(root.bytes.size() - length) +
                                (root.bytes.size() - length == 1 ? " byte" : " bytes") + " before its header says\n";
    bool matched = false;
    for (std::size_t closed = 0; closed <= chain.size() && !matched; ++closed) {
        const std::vector<TracedChunk> closed_chunks(chain.begin(),
                                                     chain.begin() + static_cast<std::ptrdiff_t>(closed));
        std::string expected = lacking;
        if (closed > 0) expected += chunks_line(closed_chunks, "cut and closed");
        if (closed == chain.size()) {
            matched = report == expected;
        } else {
            matched = report == expected + chunks_line({chain[closed]}, "left out");
        }
    }
    EXPECT_TRUE(matched) << "the report:\n" << report << "the chain cut:\n" << chunks_line(chain, "cut");

    // What is told before the report, the whole file told first; what is
    // written, lines of the whole file's text in their order.
    EXPECT_TRUE(salvage_lines(whole.messages, false).starts_with(salvage_lines(run.messages, false))) << run.messages;
    EXPECT_TRUE(zem_test::braces_balance(run.scene)) << run.scene;
    EXPECT_TRUE(zem_test::braces_balance(pov37.scene)) << pov37.scene;
    EXPECT_TRUE(lines_in_order(run.scene, whole.scene)) << run.scene;
    EXPECT_TRUE(lines_in_order(without_added_global_settings(pov37.scene, run.scene), whole_pov37.scene))
        << pov37.scene;
    EXPECT_EQ(pov37.messages, run.messages);
    EXPECT_EQ(pov37.trace, run.trace);
}

TEST(Salvage, EveryCutOfTheExamplesAndTheEveryKindScene) {
    ASSERT_EQ(roots().size(), 4u);
    for (const Root& root : roots()) {
        const zem::TranslationResult whole = translate(root.bytes, false);
        const zem::TranslationResult whole_pov37 = translate(root.bytes, false, true);
        ASSERT_EQ(whole.status, 0) << root.name;
        const std::map<std::uint64_t, TracedChunk> chunks = traced_chunks(whole.trace);
        for (std::size_t length = 0; length < root.bytes.size(); length += 7) {
            check_cut(root, length, whole, whole_pov37, chunks);
            if (::testing::Test::HasFailure()) return;  // one case shows the fault
        }
    }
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
                                                  (count == 1 ? " byte" : " bytes") +
                                                  " after the file's end are ignored\n");
                }
            }
        }
    }
}

// A small file of an object section that the cases below cut.
constexpr std::string_view names = R"(
define BOX 32  define SPHERE 239  define UNION 280  define BLOB 29  define MESH 152  define TRIANGLE 272
)";

std::string scene_of(std::string_view sections) {
    return std::string(names) + "chunk FILESECTION { word 0x0100 chunk POVRAYSECTION { word 0x0200 string \"scene\"\n" +
           std::string(sections) + "\n} chunk MODELLERSECTION { word 1 string \"M\" } }";
}

std::string objects_of(std::string_view objects) {
    return scene_of("chunk OBJECTSECTION {\n" + std::string(objects) + "\n}");
}

// The bytes of the description cut `past` bytes after the first byte of
// `marker`, which they hold once; with no marker, cut to `past` bytes.
Bytes cut_after(const std::string& description, std::string_view marker, std::ptrdiff_t past) {
    const Bytes bytes = zem_test::zem_bytes(description);
    if (marker.empty()) return Bytes(bytes.begin(), bytes.begin() + past);
    const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    EXPECT_NE(at, bytes.end()) << marker;
    EXPECT_EQ(std::search(at + 1, bytes.end(), marker.begin(), marker.end()), bytes.end()) << marker;
    return Bytes(bytes.begin(), at + past);
}

const std::string versions = "Zem File version: 0100\nPovray Section version: 0200\n";
const std::string file_and_povray = "ZEM_FILESECTION_TAG at 0x0, ZEM_POVRAYSECTION_TAG at 0x8";
const std::string sphere_text = "sphere \n{\n// Ball\n<0.000000, 1.000000, 0.000000> ,1.000000 \n}\n";
const std::string sphere = R"(chunk SPHERE { string "Ball" dvector 0 1 0 double 1 })";

// Each rule of the salvage in a file of its own, cut where the rule
// applies: the scene text kept (after the Povray section's comment line)
// and the report.
TEST(Salvage, CutChunksAreClosedOrLeftOut) {
    const struct {
        const char* what;
        std::string description;
        std::string marker;
        std::ptrdiff_t past;
        std::string scene;   // after "// scene\n"
        std::string report;  // after the line of the bytes lacking
    } cases[] = {
        {"a cut leaf is left out, the lists around it closed",
         objects_of(sphere + R"(chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1 })"), "Crate", 10,
         "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16\n"
             "!! Salvage: 1 chunk left out: box at 0x48\n"},
        {"a cut list is closed after its whole children",
         objects_of(R"(chunk UNION { string "Pair" chunk GROUP { )" + sphere +
                    R"( chunk SPHERE { string "Cut" dvector 0 0 0 double 2 } } })"),
         "Cut", 20, "// Object Section\nunion \n{\n// Pair\n" + sphere_text + "}\n",
         "!! Salvage: 5 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16, union at 0x1c, GROUP_ZEM_TOKEN at 0x28\n"
             "!! Salvage: 1 chunk left out: sphere at 0x5a\n"},
        {"a list cut inside its leading values is left out",
         objects_of(sphere + R"(chunk UNION { string "Pair" chunk GROUP { } })"), "Pair", 2,
         "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16\n"
             "!! Salvage: 1 chunk left out: union at 0x48\n"},
        {"so is a blob cut inside its threshold",
         objects_of(sphere + R"(chunk BLOB { string "Drop" double 0.5 word 0 chunk BLOBCOMPONENT { } })"), "Drop", 7,
         "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16\n"
             "!! Salvage: 1 chunk left out: blob at 0x48\n"},
        {"a cut list none of whose children is left is left out: an empty mesh is no scene text",
         objects_of(sphere + R"(chunk MESH { string "Net" chunk MESHDATA { word 1
                chunk TRIANGLE { string "T1" dvector 0 0 0 dvector 1 0 0 dvector 0 1 0 } } })"),
         "T1", 30, "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16\n"
             "!! Salvage: 1 chunk left out: mesh at 0x48\n"},
        {"a child whose header is cut is left out when its identifier is whole",
         objects_of(sphere + R"(chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1 })"), "Crate", -3,
         "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16\n"
             "!! Salvage: 1 chunk left out: box at 0x48\n"},
        {"and goes unnamed when it is not",
         objects_of(sphere + R"(chunk BOX { string "Crate" dvector 0 0 0 dvector 1 1 1 })"), "Crate", -6,
         "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray + ", ZEM_OBJECTSECTION_TAG at 0x16\n"},
        {"a whole chunk that reads past the end of the file is left out: its values would be made up",
         objects_of(sphere + R"(chunk SPHERE len=12 { string "Tiny" } chunk BOX { string "Crate" })"), "Crate", 3,
         "// Object Section\n" + sphere_text,
         "!! Salvage: 3 chunks cut and closed: " + file_and_povray +
             ", ZEM_OBJECTSECTION_TAG at 0x16\n"
             "!! Salvage: 2 chunks left out: sphere at 0x48, box at 0x54\n"
             "!! Damage: 1 chunk is shorter than its values: sphere at 0x48\n"},
        {"the global settings cut inside their values are left out, with their section's title, and then "
         "nothing whole is left: a failure",
         scene_of("chunk GLOBALSECTION { colour 1 1 1 0 0 word 1 double 2.2 word 5 }"), "", 50, "",
         "!! Salvage: 2 chunks cut and closed: " + file_and_povray +
             "\n"
             "!! Salvage: 1 chunk left out: ZEM_GLOBALSECTION_TAG at 0x16\n"
             "!! Salvage: nothing whole is left\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = cut_after(c.description, c.marker, c.past);
        const std::size_t whole_size = zem_test::zem_bytes(c.description).size();
        for (const bool pov37 : {false, true}) {
            const zem::TranslationResult run = translate(bytes, true, pov37);
            EXPECT_EQ(run.status, c.report.ends_with(zem_test::nothing_whole_line) ? 1 : 2);
            EXPECT_TEXT(run.messages, std::string(banner) + versions + "!! Salvage: the file ends " +
                                          std::to_string(whole_size - bytes.size()) +
                                          " bytes before its header says\n" + c.report);
            if (!pov37) {
                EXPECT_TEXT(run.scene, "// scene\n" + c.scene);
            }
            EXPECT_TRUE(zem_test::braces_balance(run.scene));
            // The trace shows the file as it is, the chunks left out too.
            EXPECT_EQ(run.trace_level, 0);
            const std::string whole = translate(zem_test::zem_bytes(c.description), false, pov37).scene;
            EXPECT_TRUE(lines_in_order(pov37 ? without_added_global_settings(run.scene, c.scene) : run.scene, whole));
        }
    }
}

}  // namespace

namespace {

// Under --salvage the trace shows no value made up from bytes the file
// lacks: the first value of a chunk past the end says where the file ends,
// and those after it are not traced.
TEST(Salvage, TheTraceShowsWhereTheFileEnds) {
    // A blob cut inside its threshold: a list, decoded as far as the file goes.
    const std::string description =
        objects_of(sphere + R"(chunk BLOB { string "Drop" double 0.5 word 0 chunk BLOBCOMPONENT { } })");
    Bytes bytes = cut_after(description, "Drop", 7);
    const zem::TranslationResult salvaged = translate(bytes, true);
    EXPECT_EQ(salvaged.status, 2);
    const std::size_t drop = salvaged.trace.find("String: (4) \"Drop\"");
    ASSERT_NE(drop, std::string::npos) << salvaged.trace;
    EXPECT_TEXT(salvaged.trace.substr(drop), "String: (4) \"Drop\"\n\t\t\t\t(the file ends here)\n");

    // Not a made-up value anywhere: each would read as -nan or 0xFF...
    EXPECT_EQ(salvaged.trace.find("-nan"), std::string::npos);
    EXPECT_EQ(salvaged.trace.find(": 0xFFFF"), std::string::npos);
}

}  // namespace
