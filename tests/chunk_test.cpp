#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "walk/chunk.h"
#include "walk/input.h"
#include "walk/trace.h"
#include "walk/readers.h"
#include "support/text_compare.h"
#include "support/input_fixture.h"

namespace {

using zem::ChunkHeader;

int blocks_in(const std::string& log) {
    int count = 0;
    for (std::size_t at = log.find("identifier  :"); at != std::string::npos; at = log.find("identifier  :", at + 1))
        ++count;
    return count;
}

// The walk over bytes in memory: the file's first chunk is opened as the
// root, and a recording decoder notes every child it is handed.
class Walk : public zem_test::InputFixture {
protected:
    // Opens the root, walks its children with decode, closes the root.
    void walk_root(const std::function<void(const ChunkHeader&)>& decode) {
        const ChunkHeader root = zem::open_chunk(nullptr);
        zem::walk_children(root, decode);
        zem::close_chunk(root);
    }

    std::vector<zem::Token> decoded_children_of_root() {
        std::vector<zem::Token> seen;
        walk_root([&](const ChunkHeader& child) { seen.push_back(child.identifier); });
        return seen;
    }
};

TEST_F(Walk, ChildEndingAtItsParentsEndIsInsideOneBytePastIsNot) {
    use("chunk 0x2000 { chunk 1 { } chunk 2 { } }");
    EXPECT_EQ(decoded_children_of_root(), (std::vector<zem::Token>{1, 2}));

    // The second child claims one byte more than its parent has left: it and
    // every child after it are passed over.
    use("chunk 0x2000 len=30 { chunk 1 { } chunk 2 len=19 { bytes 00 00 00 00 00 00 00 00 00 00 00 00 } chunk 3 { } }");
    EXPECT_EQ(decoded_children_of_root(), (std::vector<zem::Token>{1}));
    use("chunk 0x2000 len=30 { chunk 1 { } chunk 2 len=18 { bytes 00 00 00 00 00 00 00 00 00 00 00 00 } chunk 3 { } }");
    EXPECT_EQ(decoded_children_of_root(), (std::vector<zem::Token>{1, 2}));
}

TEST_F(Walk, ChildThatOverrunsItsParentIsNotTraced) {
    use("chunk 0x2000 len=12 { chunk 1 len=7 { } }  bytes 00");
    EXPECT_TRUE(decoded_children_of_root().empty());
    // Only the root's block: the overrunning child shows in its dump alone.
    EXPECT_TEXT(trace(),
                "\nidentifier  : 2000 (unknown_system_token)\nstart       : 0000\nend         : 000C\n"
                "len         : 000C\nraw data:\n"
                "01 00 07 00 00 00                               ......\n"
                "decoded data:\n");
}

TEST_F(Walk, LastChildAtTheEndOfTheFileEndsTheWalkWithThePseudoChunk) {
    use("chunk 0x2000 { chunk 1 { } }");
    const ChunkHeader root = zem::open_chunk(nullptr);
    EXPECT_EQ(zem::trace_level(), 1);
    int decoded = 0;
    zem::walk_children(root, [&](const ChunkHeader&) { ++decoded; });
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(zem::trace_level(), 1);  // the pseudo chunk neither raised nor lowered it
    zem::close_chunk(root);
    EXPECT_EQ(zem::trace_level(), 0);
    // Two blocks: the root and its child; the pseudo chunk is never traced.
    const std::string log = trace();
    EXPECT_EQ(blocks_in(log), 2) << log;
}

TEST_F(Walk, PseudoChunkAtAndPastTheEndOfTheInput) {
    use("bytes 01 02 03");
    zem::seek_input(3);
    ChunkHeader pseudo = zem::open_chunk(nullptr);
    EXPECT_EQ(pseudo.start, 3u);
    EXPECT_EQ(pseudo.end, 4u);
    EXPECT_EQ(pseudo.len, 0u);
    EXPECT_EQ(pseudo.identifier, 0);
    EXPECT_FALSE(zem::is_sound_chunk(pseudo));
    EXPECT_EQ(zem::trace_level(), 0);
    zem::close_chunk(pseudo);
    EXPECT_EQ(zem::trace_level(), 0);
    zem::seek_input(1000);  // a seek past the end is allowed and yields the pseudo chunk too
    pseudo = zem::open_chunk(nullptr);
    EXPECT_EQ(pseudo.len, 0u);
    EXPECT_TRUE(trace().empty());
}

TEST_F(Walk, EmptyInputGivesThePseudoChunkWithIdentifierZero) {
    use("");
    const ChunkHeader first = zem::open_chunk(nullptr);
    EXPECT_EQ(first.identifier, 0);
    EXPECT_EQ(first.start, 0u);
    EXPECT_EQ(first.end, 1u);
}

// A length below a header's six bytes, or one that carries the chunk's end to
// or past 2^32, would stall or reverse the walk: such a chunk ends its
// parent's walk, undecoded and untraced.
TEST_F(Walk, LengthsThatCannotHoldAHeaderEndTheWalk) {
    for (std::string len : {"0", "1", "5", "0xFFFFFFFF", "0xFFFFFFF4", "0xFFFFFFF3"}) {
        // The damaged child stands at offset 12: 0xFFFFFFF4 brings its end to
        // 2^32 exactly, 0xFFFFFFF3 to just below (but far past its parent).
        use("chunk 0x2000 { chunk 1 { } chunk 2 len=" + len + " { } chunk 3 { } }");
        EXPECT_EQ(decoded_children_of_root(), (std::vector<zem::Token>{1})) << "len " << len;
        EXPECT_EQ(zem::trace_level(), 0);
        const std::string log = trace();
        EXPECT_EQ(log.find("identifier  : 0002"), std::string::npos) << "len " << len;
        EXPECT_EQ(log.find("identifier  : 0003"), std::string::npos) << "len " << len;
    }
}

TEST_F(Walk, LengthSixIsTheSmallestChunk) {
    use("chunk 0x2000 { chunk 1 len=6 { } chunk 2 { } }");
    EXPECT_EQ(decoded_children_of_root(), (std::vector<zem::Token>{1, 2}));
}

TEST_F(Walk, HeaderLengthUsesAllFourBytes) {
    use("bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "      01 00 02 00 01 00");
    zem::seek_input(32);
    const ChunkHeader chunk = zem::open_chunk(nullptr);
    EXPECT_EQ(chunk.identifier, 1);
    EXPECT_EQ(chunk.len, 65538u);
    EXPECT_EQ(chunk.end, 65570u);
}

TEST_F(Walk, HeaderCutOffByTheEndReadsItsMissingBytesAs0xFF) {
    use("bytes 50 50 08");
    const ChunkHeader chunk = zem::open_chunk(nullptr);
    EXPECT_EQ(chunk.identifier, 0x5050);
    EXPECT_EQ(chunk.len, 0xFFFFFF08u);
    // Traced, being the first chunk, with nothing to dump: no data byte exists.
    EXPECT_TEXT(trace(),
                "\nidentifier  : 5050 (ZEM_FILESECTION_TAG)\nstart       : 0000\nend         : FFFFFF08\n"
                "len         : FFFFFF08\nraw data:\ndecoded data:\n");
}

TEST_F(Walk, DecoderReadingMoreOrLessThanItsChunkDoesNotDesynchronise) {
    use("chunk 0x2000 { chunk 1 { word 1 word 2 } chunk 2 { word 3 word 4 } chunk 3 { word 5 } }");
    std::vector<zem::Word> first_words;
    walk_root([&](const ChunkHeader& child) {
        first_words.push_back(zem::read_word());
        if (child.identifier == 1) {
            for (int i = 0; i < 10; ++i) zem::read_word();  // far past its end
        }
    });
    EXPECT_EQ(first_words, (std::vector<zem::Word>{1, 3, 5}));
}

TEST_F(Walk, ChildLeftUndecodedIsSkippedWithItsDescendants) {
    use("chunk 0x2000 { chunk 7 { chunk 8 { word 9 } } chunk 1 { } }");
    std::vector<zem::Token> seen;
    walk_root([&](const ChunkHeader& child) { seen.push_back(child.identifier); });
    EXPECT_EQ(seen, (std::vector<zem::Token>{7, 1}));
    const std::string log = trace();
    EXPECT_NE(log.find("identifier  : 0007 (agate)"), std::string::npos);
    EXPECT_EQ(log.find("identifier  : 0008"), std::string::npos);  // only in chunk 7's dump
    EXPECT_NE(log.find("08 00 08 00 00 00 09 00"), std::string::npos);
}

TEST_F(Walk, ChunkWithLeadingValuesAndNoChildrenReadsTheHeaderAfterIt) {
    // The walk of chunk 1's children reads the header of chunk 2, which lies
    // past chunk 1: not decoded, not traced; closing chunk 1 returns to its end.
    use("chunk 0x2000 { chunk 1 { word 5 } chunk 2 { } }");
    std::vector<zem::Token> seen;
    walk_root([&](const ChunkHeader& child) {
        seen.push_back(child.identifier);
        zem::read_word();
        zem::walk_children(child, [&](const ChunkHeader& grandchild) { seen.push_back(grandchild.identifier + 100); });
        if (child.identifier == 1) {
            EXPECT_EQ(zem::input_position(), 20u);  // chunk 2's end
        }
    });
    EXPECT_EQ(seen, (std::vector<zem::Token>{1, 2}));
}

// A chain of nested chunks, each decoded by walking its own children.
std::string nested(int levels) {
    std::string description;
    for (int i = 0; i < levels; ++i) description += "chunk 1 { ";
    for (int i = 0; i < levels; ++i) description += "} ";
    return description;
}

TEST_F(Walk, NestingBeyond255EnclosingChunksIsCut) {
    use(nested(300));
    int deepest = -1;
    std::function<void(const ChunkHeader&)> decode = [&](const ChunkHeader& chunk) {
        deepest = std::max(deepest, static_cast<int>(chunk.depth));
        zem::walk_children(chunk, decode);
    };
    walk_root(decode);
    EXPECT_EQ(deepest, 255);  // 255 enclosing chunks still decode, 256 do not
    EXPECT_EQ(zem::trace_level(), 0);
    const std::string log = trace();
    EXPECT_NE(log.find(std::string(255, '\t') + "identifier  : 0001"), std::string::npos);
    EXPECT_EQ(log.find(std::string(256, '\t') + "identifier"), std::string::npos);
}

TEST_F(Walk, ChildReadByPositionIsDecodedWhereverItEnds) {
    use("chunk 0x2000 { word 1 } chunk 9 { word 2 }");
    const ChunkHeader root = zem::open_chunk(nullptr);
    zem::read_word();
    zem::Word inside_value = 0;
    zem::read_child_by_position(root, [&](const ChunkHeader& child) {
        EXPECT_EQ(child.identifier, 9);
        EXPECT_FALSE(zem::lies_inside(child, root));
        inside_value = zem::read_word();
    });
    EXPECT_EQ(inside_value, 2);
    EXPECT_EQ(zem::input_position(), 16u);
    zem::close_chunk(root);
    EXPECT_EQ(zem::trace_level(), 0);
    EXPECT_EQ(trace().find("identifier  : 0009"), std::string::npos);  // lies past the root: untraced
}

}  // namespace
