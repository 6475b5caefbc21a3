// One whole file that holds every chunk kind the translator decodes
// (tests/data/every_kind.zemt): its translation, and the proof from its trace
// that every chunk of it is decoded and that every decoder reads its chunk
// to the byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "decoders/materials/declaration_kinds.h"
#include "decoders/objects/object_kinds.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

std::string description() { return zem_test::read_file(ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt"); }

TEST(EveryKind, TranslationMatchesTheGoldenFile) {
    const std::string text = description();
    ASSERT_FALSE(text.empty()) << "cannot read " << ZEM_TEST_SOURCE_DIR "/data/every_kind.zemt";
    const zem::TranslationResult result = zem_test::translate(text);
    EXPECT_EQ(result.status, 0);
    EXPECT_TEXT(result.messages, std::string(zem_test::banner) +
                                     "Zem File version: 0100\n"
                                     "Povray Section version: 0100\n"
                                     "Modeller Section version: 0100\n"
                                     "Modeller Name: Hand-written test scene\n");
    EXPECT_GOLDEN(result.scene, "every_kind.pov");
}

// The number of `chunk` items of a description, outside comments and
// quoted strings.
std::size_t chunk_items(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    auto ends_word = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '#' || c == '"';
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (ends_word(c)) {
            ++i;
        } else {
            const std::size_t begin = i;
            while (i < text.size() && !ends_word(text[i])) ++i;
            count += text.substr(begin, i - begin) == "chunk";
        }
    }
    return count;
}

// One chunk as its trace shows it. A chunk may be opened more than once (a
// sky sphere walks its children twice, once for its pigments and once for
// its modifiers); each opening is a block of its own, and the blocks of one
// chunk, told apart by its start, are taken together.
struct TracedChunk {
    std::string identifier;  // the header's identifier line, for messages
    std::uint32_t len = 0;
    std::uint64_t value_bytes = 0;     // of the values traced at its level
    std::set<std::uint32_t> children;  // the starts of the chunks directly inside it
};

// Bytes that a value line stands for, by the encodings of the value types.
std::uint64_t value_size(std::string_view line) {
    const struct {
        std::string_view label;
        std::uint64_t size;
    } fixed[] = {{"Byte: ", 1},     {"Word: ", 2},        {"DWord: ", 4},  {"Double: ", 8},
                 {"DVector: ", 24}, {"DVector_UV: ", 16}, {"Matrix: ", 96}};
    for (const auto& f : fixed)
        if (line.substr(0, f.label.size()) == f.label) return f.size;
    if (line.substr(0, 9) == "String: (") {
        const std::uint64_t length = std::stoul(std::string(line.substr(9)));
        return 1 + length + (length % 2 == 0 ? 1 : 0);  // the length byte, the text, the pad byte
    }
    ADD_FAILURE() << "not a value line: " << line;
    return 0;
}

// Every chunk of the trace by its start, from its blocks and the value lines
// that follow them: a block stands one tab deeper than the chunk holding it,
// and the values read from a chunk one tab deeper than its block.
std::map<std::uint32_t, TracedChunk> traced_chunks(const std::string& trace) {
    std::map<std::uint32_t, TracedChunk> chunks;
    std::vector<std::uint32_t> open;  // the start of the latest block at each depth
    bool in_dump = false;
    for (std::size_t begin = 0; begin < trace.size();) {
        std::size_t end = trace.find('\n', begin);
        if (end == std::string::npos) end = trace.size();
        std::string_view line(trace.data() + begin, end - begin);
        begin = end + 1;
        std::size_t depth = 0;
        while (depth < line.size() && line[depth] == '\t') ++depth;
        line.remove_prefix(depth);
        if (in_dump) {
            in_dump = line != "decoded data:";
            continue;
        }
        if (line.empty() || line.substr(0, 8) == "        ") continue;  // before a block; a Matrix's rows
        if (line.substr(0, 14) == "identifier  : ") {
            // The header lines follow in a fixed order: identifier, start, end, len, raw data.
            const std::string identifier(line);
            const std::size_t start_at = trace.find("start       : ", begin);
            const std::uint32_t start =
                static_cast<std::uint32_t>(std::stoul(trace.substr(start_at + 14, 8), nullptr, 16));
            const std::size_t len_at = trace.find("len         : ", begin);
            TracedChunk& chunk = chunks[start];
            chunk.identifier =
                identifier + " at " + trace.substr(start_at + 14, trace.find('\n', start_at) - start_at - 14);
            chunk.len = static_cast<std::uint32_t>(std::stoul(trace.substr(len_at + 14, 8), nullptr, 16));
            open.resize(depth);
            if (depth > 0) chunks[open[depth - 1]].children.insert(start);
            open.push_back(start);
            begin = trace.find("raw data:\n", begin) + 10;
            in_dump = true;
            continue;
        }
        if (depth == 0 || depth > open.size()) {
            ADD_FAILURE() << "a value line outside any chunk: " << line;
            continue;
        }
        chunks[open[depth - 1]].value_bytes += value_size(line);
    }
    return chunks;
}

// Every chunk of the description is walked, and every decoder reads exactly
// the bytes of its chunk: the values traced at a chunk's level and the
// chunks directly inside it fill its data to the byte. A chunk skipped whole
// shows no values, and its children are never opened; a decoder that stops
// short, or reads on past its end, shows too few bytes or too many.
TEST(EveryKind, EveryChunkIsDecodedAndReadToItsEnd) {
    const std::string text = description();
    ASSERT_FALSE(text.empty());
    const zem::TranslationResult result = zem_test::translate(text);
    ASSERT_EQ(result.status, 0);
    const std::map<std::uint32_t, TracedChunk> chunks = traced_chunks(result.trace);

    EXPECT_EQ(chunks.size(), chunk_items(text)) << "chunks traced, against chunk items of the description";
    for (const auto& [start, chunk] : chunks) {
        std::uint64_t read = chunk.value_bytes;
        for (const std::uint32_t child : chunk.children) read += chunks.at(child).len;
        EXPECT_EQ(read, chunk.len - 6u) << "bytes read (values and chunks inside), against the data bytes of "
                                        << chunk.identifier;
    }
}

// The file is the root of the tests that damage it, so it must keep holding
// every kind: every system token that is a chunk kind, the keyword chunks of
// the scene sections, the modifiers, and the 27 object kinds.
std::set<unsigned> kinds_present() {
    const zem::TranslationResult result = zem_test::translate(description());
    EXPECT_EQ(result.status, 0);
    std::set<unsigned> present;
    for (std::size_t at = result.trace.find("identifier  : "); at != std::string::npos;
         at = result.trace.find("identifier  : ", at + 1))
        present.insert(static_cast<unsigned>(std::stoul(result.trace.substr(at + 14, 4), nullptr, 16)));
    return present;
}

TEST(EveryKind, HoldsEveryChunkKind) {
    const std::set<unsigned> present = kinds_present();

    const std::vector<unsigned> kinds = {
        // file and sections
        0x5050,
        0x5060,
        0x5070,
        0x1000,
        0x1100,
        0x1200,
        0x2300,
        0x3000,
        // references, textures, pigments, normals, finish, halo
        0x4001,
        0x4002,
        0x4003,
        0x4004,
        0x4005,
        0x4010,
        0x4011,
        0x4012,
        0x4013,
        0x4014,
        0x4015,
        0x4016,
        0x4020,
        0x4021,
        0x4022,
        0x4023,
        0x4024,
        0x4025,
        0x4030,
        0x4031,
        0x4032,
        0x4033,
        0x4034,
        0x4035,
        0x4040,
        0x4050,
        // pattern modifiers, map values, flags, blob, CSG and mesh parts
        0x4060,
        0x4061,
        0x4062,
        0x4063,
        0x4064,
        0x4066,
        0x4080,
        0x4100,
        0x4110,
        0x4120,
        0x4130,
        0x4200,
        0x4210,
        0x4300,
        0x4310,
        // atmosphere, background, fog, rainbow, sky_sphere, camera
        22,
        26,
        101,
        206,
        232,
        46,
        // frequency, phase, brick_size, mortar, matrix, bounded_by, clipped_by, looks_like
        105,
        178,
        37,
        157,
        146,
        31,
        50,
        140,
        // the object kinds
        27,
        29,
        32,
        55,
        69,
        75,
        78,
        113,
        123,
        129,
        131,
        133,
        151,
        152,
        185,
        188,
        189,
        194,
        197,
        236,
        237,
        239,
        250,
        258,
        267,
        272,
        280,
    };
    for (const unsigned kind : kinds) EXPECT_EQ(present.count(kind), 1u) << "no chunk of kind 0x" << std::hex << kind;
}

// And every row of the translator's tables of kinds: a kind added to a
// table needs a chunk here too, which the test above then reads to the byte.
TEST(EveryKind, HoldsEveryRowOfTheTablesOfKinds) {
    const std::set<unsigned> present = kinds_present();
    for (const auto& table : {zem::object_kinds, zem::blob_component_kinds, zem::mesh_triangle_kinds})
        for (const zem::StatementKind& kind : table)
            EXPECT_EQ(present.count(kind.identifier), 1u)
                << "no chunk of the kind of " << zem::keyword_name(kind.keyword);
    for (const zem::DeclarationKind& kind : zem::declaration_kinds)
        EXPECT_EQ(present.count(kind.identifier), 1u) << "no declaration chunk 0x" << std::hex << kind.identifier;
}

}  // namespace
