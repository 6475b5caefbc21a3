#include <gtest/gtest.h>

#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::translate;

// A file section holding a Povray section of 20 data bytes: the Povray
// block, at level 1, dumps one full row and one row of four bytes.
TEST(TraceLog, WholeLogOfASmallFile) {
    const zem::TranslationResult run = translate(R"(
        chunk FILESECTION {
            word 0x0100
            chunk POVRAYSECTION { word 1 string "Hello World 1234" }
        })");
    EXPECT_EQ(run.status, 0);
    EXPECT_TEXT(run.trace,
                "\n"
                "identifier  : 5050 (ZEM_FILESECTION_TAG)\n"
                "start       : 0000\n"
                "end         : 0022\n"
                "len         : 0022\n"
                "raw data:\n"
                "00 01 60 50 1A 00 00 00 01 00 10 48 65 6C 6C 6F ..`P.......Hello\n"
                "20 57 6F 72 6C 64 20 31 32 33 34 00              World 1234.\n"
                "decoded data:\n"
                "\tWord: 0x0100\n"
                "\n"
                "\tidentifier  : 5060 (ZEM_POVRAYSECTION_TAG)\n"
                "\tstart       : 0008\n"
                "\tend         : 0022\n"
                "\tlen         : 001A\n"
                "\traw data:\n"
                "\t01 00 10 48 65 6C 6C 6F 20 57 6F 72 6C 64 20 31 ...Hello World 1\n"
                "\t32 33 34 00                                     234.\n"
                "\tdecoded data:\n"
                "\t\tWord: 0x0001\n"
                "\t\tString: (16) \"Hello World 1234\"\n");
    EXPECT_TEXT(run.scene, "// Hello World 1234\n");
    EXPECT_TEXT(run.messages, std::string(zem_test::banner) + "Zem File version: 0100\nPovray Section version: 0001\n");
}

TEST(TraceLog, FileOfOneEmptyFileSection) {
    const zem::TranslationResult run = translate("chunk FILESECTION { word 0x0203 }");
    EXPECT_TEXT(run.trace,
                "\nidentifier  : 5050 (ZEM_FILESECTION_TAG)\nstart       : 0000\nend         : 0008\n"
                "len         : 0008\nraw data:\n"
                "03 02                                           ..\n"
                "decoded data:\n"
                "\tWord: 0x0203\n");
}

// Dumps of chunks two levels down: exactly 16 data bytes, none, and bytes
// that are not printable. The chunks are children of the Povray section
// that the walk skips, so only their blocks show.
TEST(TraceLog, DumpRowsAndTheirPadding) {
    const zem::TranslationResult run = translate(R"(
        chunk FILESECTION { word 1 chunk POVRAYSECTION { word 1 string "s"
            chunk 0x0FFF { bytes 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 }
            chunk 0x0200 { }
            chunk 0x002E { bytes 41 42 00 }
        } })");
    const std::string& log = run.trace;
    const std::size_t first = log.find("\n\n\t\tidentifier  : 0FFF");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_TEXT(log.substr(first + 1),
                "\n"
                "\t\tidentifier  : 0FFF (unknown_system_token)\n"
                "\t\tstart       : 0012\n"
                "\t\tend         : 0028\n"
                "\t\tlen         : 0016\n"
                "\t\traw data:\n"
                "\t\t30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 0123456789ABCDEF\n"
                "\t\tdecoded data:\n"
                "\n"
                "\t\tidentifier  : 0200 (unknown_system_token)\n"
                "\t\tstart       : 0028\n"
                "\t\tend         : 002E\n"
                "\t\tlen         : 0006\n"
                "\t\traw data:\n"
                "\t\tdecoded data:\n"
                "\n"
                "\t\tidentifier  : 002E (camera)\n"
                "\t\tstart       : 002E\n"
                "\t\tend         : 0037\n"
                "\t\tlen         : 0009\n"
                "\t\traw data:\n"
                "\t\t41 42 00                                        AB.\n"
                "\t\tdecoded data:\n");
}

TEST(TraceLog, CharacterColumnShowsOnlyPrintableAscii) {
    const zem::TranslationResult run = translate("chunk FILESECTION { bytes 1F 20 7E 7F 80 FF 09 0A }");
    EXPECT_NE(run.trace.find("1F 20 7E 7F 80 FF 09 0A                         . ~.....\n"), std::string::npos)
        << run.trace;
}

// Every byte value once, in order: sixteen whole rows whose cells and
// characters follow the rule byte for byte. The expectation is built from
// the rule itself: two upper-case digits and a blank per byte; the byte as
// itself from 0x20 to 0x7E, a full stop otherwise.
TEST(TraceLog, EveryByteValueInCellsAndCharacters) {
    std::string bytes, expected;
    for (int row = 0; row < 16; ++row) {
        std::string cells, chars;
        for (int column = 0; column < 16; ++column) {
            const int b = row * 16 + column;
            const char hex[] = {"0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 0xF]};
            bytes += " " + std::string(hex, 2);
            cells += std::string(hex, 2) + " ";
            chars += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
        }
        expected += "\t" + cells + chars + "\n";
    }
    const zem::TranslationResult run = translate("chunk FILESECTION { word 1 chunk 0x0FFF { bytes" + bytes + " } }");
    const std::size_t block = run.trace.find("\tidentifier  : 0FFF");
    ASSERT_NE(block, std::string::npos) << run.trace;
    const std::size_t raw = run.trace.find("\traw data:\n", block) + 11;
    EXPECT_TEXT(run.trace.substr(raw, run.trace.find("\tdecoded data:\n", raw) - raw), expected);
}

// A chunk whose length runs past the end of the file dumps only the bytes
// that exist; the file is then refused.
TEST(TraceLog, DumpStopsAtTheEndOfTheFile) {
    const zem::TranslationResult run = translate("chunk FILESECTION len=0x7FFFFFFF { word 1 }");
    EXPECT_TEXT(run.trace,
                "\nidentifier  : 5050 (ZEM_FILESECTION_TAG)\nstart       : 0000\nend         : 7FFFFFFF\n"
                "len         : 7FFFFFFF\nraw data:\n"
                "01 00                                           ..\n"
                "decoded data:\n");
}

TEST(TraceLog, LongDumpOfManyRows) {
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += " " + std::string(1, "0123456789ABCDEF"[i / 16 % 16]) + "0123456789ABCDEF"[i % 16];
    const zem::TranslationResult run = translate("chunk FILESECTION { bytes" + bytes + " }");
    // Six full rows of 64 characters and a line end, and one row of four
    // bytes, none indented at level 0.
    const std::size_t raw = run.trace.find("raw data:\n") + 10;
    const std::size_t decoded = run.trace.find("decoded data:\n");
    const std::string dump = run.trace.substr(raw, decoded - raw);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 7);
    EXPECT_EQ(dump.substr(0, 64), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ................");
    EXPECT_EQ(dump.substr(6 * 65), "60 61 62 63                                     `abc\n");
}

}  // namespace
