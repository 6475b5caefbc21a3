// Inputs that are not regular files, and outputs that cannot be written,
// through the real binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "walk/translation.h"

#include "support/cli.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using zem_test::banner;
using zem_test::CliRun;
using zem_test::run_script;
using zem_test::TempDir;

// A scene larger than the blocks in which a stream is read: a long unknown
// chunk, then spheres that straddle the edges of the 1 MiB blocks.
std::string long_scene() {
    std::string filler;
    for (int i = 0; i < (4 << 20) / 24 - 40; ++i) filler += "dvector 0 0 0\n";
    std::string spheres;
    for (int i = 0; i < 60; ++i)
        spheres += "chunk 239 { string \"Ball\" dvector 1 2 3 double " + std::to_string(i) + " }\n";
    return zem_test::file_with_section("OBJECTSECTION", "chunk 0x0999 { " + filler + "}\n" + spheres);
}

const std::string messages_of_a_run = std::string(banner) + "Zem File version: 0001\nPovray Section version: 0001\n";

TEST(Streams, DirectoryCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("scene.zem"));
    const CliRun run = zem_test::run_zem_rd(dir, {"scene.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, std::string(banner) + "Cannot open file scene.zem (Is a directory)\n");
    EXPECT_TEXT(run.out, "");
    EXPECT_FALSE(dir.exists("zem.log"));
}

// A file, and a pipe, which cannot seek, both translate exactly as the
// same bytes in memory.
TEST(Streams, FilesAndPipesAreTranslatedLikeBytesInMemory) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(long_scene());
    dir.write("scene.zem", bytes);
    const zem::TranslationResult in_memory = zem::translate_bytes(bytes);
    const CliRun from_file = run_script(dir, "\"$ZEM_RD\" scene.zem && mv zem.log file.log");
    ASSERT_EQ(from_file.status, 0);
    EXPECT_TEXT(from_file.err, messages_of_a_run);
    EXPECT_NE(from_file.out.find("sphere \n{\n// Ball\n<1.000000, 2.000000, 3.000000> ,59.000000 \n}\n"),
              std::string::npos);
    EXPECT_TEXT(from_file.out, in_memory.scene);
    EXPECT_TEXT(from_file.err, in_memory.messages);
    EXPECT_TRUE(zem_test::read_file(dir.file("file.log")) == in_memory.trace) << "the trace differs";
    for (const char* script : {
             "cat scene.zem | \"$ZEM_RD\" /dev/stdin",
             "\"$ZEM_RD\" <(cat scene.zem)",
             "\"$ZEM_RD\" /dev/stdin < scene.zem",
         }) {
        const CliRun run = run_script(dir, script);
        EXPECT_EQ(run.status, 0) << script;
        EXPECT_TEXT(run.out, from_file.out) << script;
        EXPECT_TEXT(run.err, from_file.err) << script;
        EXPECT_TRUE(zem_test::read_file(dir.file("zem.log")) == in_memory.trace) << script << ": the trace differs";
    }
}

// A stream is read only as far as its first header allows: a first chunk
// that is no file section ends the reading at once, and a file section's
// length and one byte more are all that is read of the rest, so an endless
// stream ends the run at once, and a stream longer or shorter than its
// file section is no ZEM file. Each through a real pipe, from an endless
// writer through a FIFO (a run that read on would meet the timeout).
TEST(Streams, StreamIsReadOnlyAsFarAsItsFirstHeaderAllows) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(
        zem_test::file_with_section("OBJECTSECTION", R"(chunk 239 { string "Ball" dvector 1 2 3 double 0.5 })"));
    dir.write("scene.zem", bytes);
    std::vector<std::uint8_t> longer = bytes, shorter = bytes;
    longer.push_back(0);
    shorter.pop_back();
    dir.write("longer.zem", longer);
    dir.write("shorter.zem", shorter);
    dir.write("cut.zem", {0x50, 0x50, 0x06});
    dir.write("claims_4gib.zem", {0x50, 0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01});
    const std::string translated = zem::translate_bytes(bytes).messages;
    const std::string refused = std::string(banner) + "!! No Zem file\n";
    // Of a stream longer than its file section one byte more is read: how
    // much more it holds is not known.
    const std::string size = std::to_string(bytes.size());
    const std::string longer_refused = refused + "!! The file has more than " + size + " bytes, its header says " +
                                       size + ": --salvage translates what is whole\n";
    const std::string shorter_refused = refused + zem_test::salvage_hint(bytes.size() - 1, bytes.size());
    const std::string claims_4gib_refused = refused + zem_test::salvage_hint(8, 0xFFFFFFFF);
    const struct {
        const char* writer;  // writes the stream, to standard output
        const std::string& messages;
        int status;
    } cases[] = {
        {"cat /dev/zero", refused, 1},
        {"cat scene.zem /dev/zero", longer_refused, 1},  // a whole scene, and more after it
        {"cat scene.zem", translated, 0},
        {"cat longer.zem", longer_refused, 1},
        {"cat shorter.zem", shorter_refused, 1},
        {"cat cut.zem", refused, 1},
        {"cat claims_4gib.zem", claims_4gib_refused, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        std::filesystem::remove(dir.file("zem.log"));
        const CliRun piped =
            run_script(dir, std::string(c.writer) + " | timeout 5 \"$ZEM_RD\" /dev/stdin; exit \"${PIPESTATUS[1]}\"");
        EXPECT_EQ(piped.status, c.status);
        EXPECT_TEXT(piped.err, c.messages);
        std::filesystem::remove(dir.file("zem.log"));
        const CliRun fifo = run_script(dir, "rm -f stream && mkfifo stream\n{ " + std::string(c.writer) +
                                                " > stream & } 2>/dev/null\nwriter=$!\ntimeout 5 \"$ZEM_RD\" stream\n"
                                                "status=$?\nkill $writer 2>/dev/null; wait\nexit $status");
        EXPECT_EQ(fifo.status, c.status);
        EXPECT_TEXT(fifo.err, c.messages);
        EXPECT_TEXT(fifo.out, piped.out);
    }
}

// A stream larger than the room first made for it: the room grows, and
// the bytes read are the stream's, in order, to the last.
TEST(Streams, StreamLargerThanItsFirstRoomIsReadWhole) {
    const std::size_t size = (std::size_t{40} << 20) + 3;
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 20));
    const auto length = static_cast<std::uint32_t>(size);
    bytes[0] = 0x50, bytes[1] = 0x50;
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < size;) {
            const ssize_t wrote = write(ends[1], bytes.data() + at, size - at);
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
        }
        close(ends[1]);
    });
    zem::Translation translation;
    const bool opened =
        zem::open_input_file(translation, ("/dev/fd/" + std::to_string(ends[0])).c_str()) == zem::InputOpened::read;
    writer.join();
    close(ends[0]);
    ASSERT_TRUE(opened);
    ASSERT_EQ(translation.input.length, size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), translation.input.bytes)) << "the bytes differ";
}

// A file whose length changes while it is read was read as no version of
// it that ever was: the run says so and translates nothing. Here a writer
// appends to a file of 16 MiB all along the run, so that its size after
// the read is not its size before; in the rare run that the writer does
// not overlap, the file is still longer than its file section, and no ZEM
// file.
TEST(Streams, FileThatChangesWhileItIsReadIsNotTranslated) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(std::size_t{16} << 20);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const std::uint8_t header[] = {0x50,
                                   0x50,
                                   static_cast<std::uint8_t>(length),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 24)};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    dir.write("growing.zem", bytes);
    int changed = 0;
    for (int attempt = 0; attempt < 10 && changed == 0; ++attempt) {
        dir.write("growing.zem", bytes);
        const CliRun run = run_script(dir, R"(
            { while :; do echo x; done >> growing.zem & } 2>/dev/null
            writer=$!
            sleep 0.05
            "$ZEM_RD" growing.zem
            status=$?
            kill $writer; wait
            exit $status)");
        EXPECT_EQ(run.status, 1);
        EXPECT_TEXT(run.out, "");
        if (run.err == std::string(banner) + "!! The file changed while it was read\n") {
            ++changed;
            EXPECT_FALSE(dir.exists("zem.log"));
        } else {
            // Read whole once it had grown: its file section ends before it does.
            EXPECT_TRUE(run.err.starts_with(std::string(banner) + "!! No Zem file\n!! The file has ")) << run.err;
            EXPECT_TRUE(run.err.ends_with("its header says " + std::to_string(bytes.size()) +
                                          ": --salvage translates what is whole\n"))
                << run.err;
        }
    }
    EXPECT_EQ(changed, 1) << "no run saw the file change";
}

// A reader that stops early is no fault: the run ends at once, quietly.
TEST(Streams, StandardOutputClosedEarlyEndsQuietly) {
    TempDir dir;
    dir.write("poly.zem", zem_test::zem_bytes(zem_test::file_with_section(
                              "OBJECTSECTION", R"(chunk 188 { string "P" word 65535 double 1 2 3 })")));
    const CliRun run = run_script(dir, R"("$ZEM_RD" poly.zem 2>err | head -c 5; exit "${PIPESTATUS[0]}")");
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.out, "// sc");
    EXPECT_TEXT(zem_test::read_file(dir.file("err")), messages_of_a_run + std::string(zem_test::short_poly_line));
    // The run stopped with the reader, long before the output limit.
    EXPECT_LT(std::filesystem::file_size(dir.file("zem.log")), std::uint64_t{16} << 20);
}

// A full disk for standard output: reported, status 1.
TEST(Streams, FailedWritesAreReported) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(zem_test::file_with_section(
                               "OBJECTSECTION", R"(chunk 239 { string "Ball" dvector 1 2 3 double 0.5 })")));
    dir.write("poly.zem", zem_test::zem_bytes(zem_test::file_with_section(
                              "OBJECTSECTION", R"(chunk 188 { string "P" word 65535 double 1 2 3 })")));
    struct Case {
        const char* script;
        std::string message;
    };
    const std::string full = "!! Cannot write standard output (No space left on device)\n";
    const std::string short_poly(zem_test::short_poly_line);
    const Case cases[] = {
        {"\"$ZEM_RD\" scene.zem >/dev/full", full},
        {"\"$ZEM_RD\" poly.zem >/dev/full", short_poly + full},
        {"\"$ZEM_RD\" --target=3.7 scene.zem >/dev/full",
         "!! Cannot write standard output (No space left on device)\n"},
        // Held whole for 3.7, the scene text meets the output limit before its first write.
        {"\"$ZEM_RD\" --target=3.7 poly.zem >/dev/full",
         "!! Trace limit reached: zem.log stops here\n!! Output limit reached\n" + short_poly + full},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file("zem.log"));
        const CliRun run = run_script(dir, c.script);
        EXPECT_EQ(run.status, 1) << c.script;
        EXPECT_TEXT(run.err, messages_of_a_run + c.message) << c.script;
    }
}

// zem.log that stops being written (here at a file size limit of 1 MiB;
// on a full disk alike) ends the trace alone: the scene text is whole, the
// old zem.log stays as it was, and the run fails at the end. A trace
// written in place (a --log file with another hard link) holds the start
// of the whole, cut where the writing stopped.
TEST(Streams, TraceThatCannotBeWrittenStopsAndTheTranslationGoesOn) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(long_scene());
    dir.write("scene.zem", bytes);
    const zem::TranslationResult in_memory = zem::translate_bytes(bytes);
    const std::string old_trace = "an older trace\n";
    for (const bool pov37 : {false, true}) {
        for (const bool in_place : {false, true}) {
            SCOPED_TRACE(std::string(pov37 ? "--target=3.7" : "exact") + (in_place ? ", in place" : ""));
            const std::string name = in_place ? "kept.log" : "zem.log";
            dir.write(name, {old_trace.begin(), old_trace.end()});
            if (in_place) run_script(dir, "ln -f kept.log kept-too.log");
            const CliRun run = run_script(
                dir, std::string(R"((ulimit -f 1024; exec "$ZEM_RD" )") + (pov37 ? "--target=3.7 " : "") +
                         (in_place ? "--log=kept.log " : "") + R"(scene.zem) | cat; exit "${PIPESTATUS[0]}")");
            EXPECT_EQ(run.status, 1);
            EXPECT_TEXT(run.err, messages_of_a_run + "!! Cannot write " + name + " (File too large)" +
                                     (in_place ? "" : ": zem.log is left as it was") + "\n");
            EXPECT_TEXT(run.out, pov37 ? zem::translate_bytes_for_pov37(bytes).scene : in_memory.scene);
            const std::string trace = zem_test::read_file(dir.file(name));
            if (in_place) {
                EXPECT_EQ(trace.size(), std::size_t{1} << 20);
                EXPECT_TRUE(in_memory.trace.starts_with(trace)) << "the trace written is not the start of the whole";
            } else {
                EXPECT_TEXT(trace, old_trace);
            }
            EXPECT_EQ(zem_test::run_script(dir, "ls | grep -c tmp").out, "0\n") << "a temporary file is left";
        }
    }
}

// Standard output closed before the run: zem.log, opened next, must not
// take its place, and the writes that fail are reported.
TEST(Streams, ClosedStandardOutputIsReported) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(
        zem_test::file_with_section("OBJECTSECTION", R"(chunk 239 { string "Ball" dvector 1 2 3 double 0.5 })"));
    dir.write("scene.zem", bytes);
    const CliRun run = run_script(dir, "\"$ZEM_RD\" scene.zem >&-");
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, messages_of_a_run + "!! Cannot write standard output (Bad file descriptor)\n");
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), zem::translate_bytes(bytes).trace);
}

}  // namespace
