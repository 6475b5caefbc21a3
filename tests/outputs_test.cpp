// Where the outputs go: -o FILE, standard input as "-", --no-log and
// --out-dir=DIR for many files, each as runs of the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/driver.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using zem_test::banner;
using zem_test::run_zem_rd;
using zem_test::TempDir;

using zem_test::small_scene;

// The bytes of small_scene, made once the description's names are known.
const std::vector<std::uint8_t>& scene_bytes() {
    static const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(small_scene);
    return bytes;
}
// A file section one byte longer than the file: no ZEM file without
// --salvage, which the line after "!! No Zem file" points to.
const std::vector<std::uint8_t> no_zem_file = {0x50, 0x50, 0x08, 0x00, 0x00, 0x00, 0x00};
const std::string no_zem_file_messages = "!! No Zem file\n" + zem_test::salvage_hint(7, 8);

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names in a folder, in order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// -o FILE receives what standard output would, and nothing is left beside
// it; FILE is replaced only by a whole scene text, and never when it is the
// input. A link stays a link, a device is written as it is.
TEST(SceneFile, OutputGoesToTheNamedFileOnlyWhenWhole) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    dir.write("bad.zem", no_zem_file);
    const zem::TranslationResult expected = zem::translate_bytes(scene_bytes());
    std::filesystem::create_directory(dir.file("out"));
    std::filesystem::create_directory(dir.file("real"));
    std::filesystem::create_symlink("../real/target.pov", dir.file("out/link.pov"));
    const std::string old_text = "// an older translation\n";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* file;     // what is read back, in out/ or real/
        bool replaced;        // holds the scene text, or else the older text
        const char* message;  // the lines after the banner, or null for the version lines
    } cases[] = {
        {{"-o", "out/new.pov", "scene.zem"}, 0, "out/new.pov", true, nullptr},
        {{"--output=out/old.pov", "scene.zem"}, 0, "out/old.pov", true, nullptr},
        {{"--output", "out/kept.pov", "bad.zem"}, 1, "out/kept.pov", false, no_zem_file_messages.c_str()},
        {{"-o", "out/link.pov", "scene.zem"}, 0, "real/target.pov", true, nullptr},
        {{"-o", "scene.zem", "scene.zem"}, 1, nullptr, false, "Cannot open scene.zem (it is the input file)\n"},
        {{"-o", "out/none/x.pov", "scene.zem"},
         1,
         nullptr,
         false,
         "Cannot open out/none/x.pov (No such file or directory)\n"},
        {{"-o", "out", "scene.zem"}, 1, nullptr, false, "Cannot open out (Is a directory)\n"},
        {{"-o", "/dev/null", "scene.zem"}, 0, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        for (const char* name : {"out/old.pov", "out/kept.pov"}) dir.write(name, {old_text.begin(), old_text.end()});
        std::filesystem::remove(dir.file("zem.log"));
        const zem_test::CliRun run = run_zem_rd(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TEXT(run.out, "");
        EXPECT_TEXT(run.err, c.message == nullptr ? expected.messages : std::string(banner) + c.message);
        if (c.file != nullptr) {
            EXPECT_TEXT(zem_test::read_file(dir.file(c.file)), c.replaced ? expected.scene : old_text);
        }
        // A run that could not open its scene file opens no trace either.
        EXPECT_EQ(dir.exists("zem.log"), c.message == nullptr || c.message[0] == '!');
        for (const std::string& name : names_in(dir.file("out")))
            EXPECT_EQ(name.find(".pov."), std::string::npos) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out/link.pov")));
    EXPECT_EQ(zem_test::read_file(dir.file("scene.zem")), text_of(scene_bytes()));

    // A scene file that cannot take the text fails the run, as standard
    // output would.
    const zem_test::CliRun full = run_zem_rd(dir, {"-o", "/dev/full", "scene.zem"});
    EXPECT_EQ(full.status, 1);
    EXPECT_TEXT(full.err, expected.messages + "!! Cannot write /dev/full (No space left on device)\n");
}

// The scene file has the mode of the file it replaces, or that of a new
// file, not the temporary file's own.
TEST(SceneFile, KeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    dir.write("old.pov", {});
    chmod(dir.file("old.pov").c_str(), 0640);
    const zem_test::CliRun run =
        zem_test::run_script(dir, "umask 022\n\"$ZEM_RD\" -o old.pov scene.zem && \"$ZEM_RD\" -o new.pov scene.zem");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat old_status {};
    struct stat new_status {};
    ASSERT_EQ(stat(dir.file("old.pov").c_str(), &old_status), 0);
    ASSERT_EQ(stat(dir.file("new.pov").c_str(), &new_status), 0);
    EXPECT_EQ(old_status.st_mode & 0777, 0640u);
    EXPECT_EQ(new_status.st_mode & 0777, 0644u);
}

// A trace that cannot be made costs the scene file nothing: it is written
// whole, and the run ends with status 1.
TEST(SceneFile, IsWrittenWholeWhenTheTraceCannotBeMade) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    std::filesystem::create_directory(dir.file("zem.log"));
    const zem::TranslationResult expected = zem::translate_bytes(scene_bytes());
    const zem_test::CliRun run = run_zem_rd(dir, {"-o", "scene.pov", "scene.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(zem_test::read_file(dir.file("scene.pov")), expected.scene);
    EXPECT_NE(run.err.find("Cannot open zem.log (Is a directory)\n"), std::string::npos) << run.err;
}

// "-" reads standard input, from a file or a pipe, as a file would be read;
// a zem.log that is standard input is refused as the input file would be.
TEST(StandardInput, IsTheFileNamedDash) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    const zem::TranslationResult expected = zem::translate_bytes(scene_bytes());
    for (const char* script :
         {"\"$ZEM_RD\" - < scene.zem", "cat scene.zem | \"$ZEM_RD\" -", "\"$ZEM_RD\" --target=3.7 -- - < scene.zem"}) {
        SCOPED_TRACE(script);
        std::filesystem::remove(dir.file("zem.log"));
        const zem_test::CliRun run = zem_test::run_script(dir, script);
        EXPECT_EQ(run.status, 0);
        if (std::string(script).find("3.7") == std::string::npos) {
            EXPECT_TEXT(run.out, expected.scene);
        }
        EXPECT_TEXT(run.err, expected.messages);
        EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), expected.trace);
    }
    dir.write("zem.log", scene_bytes());
    const zem_test::CliRun itself = zem_test::run_script(dir, "\"$ZEM_RD\" - < zem.log");
    EXPECT_EQ(itself.status, 1);
    EXPECT_TEXT(itself.out, expected.scene);
    EXPECT_NE(itself.err.find("Cannot open zem.log (it is the input file)\n"), std::string::npos) << itself.err;
    EXPECT_EQ(zem_test::read_file(dir.file("zem.log")), text_of(scene_bytes()));
}

// --no-log makes no file at all, touches none that is there, and changes
// nothing else; the later of --log and --no-log counts.
TEST(NoLog, MakesNoTraceAndChangesNothingElse) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    dir.write("bad.zem", no_zem_file);
    std::filesystem::create_symlink("elsewhere", dir.file("zem.log"));
    for (const char* file : {"scene.zem", "bad.zem"}) {
        for (const bool pov37 : {false, true}) {
            SCOPED_TRACE(std::string(file) + (pov37 ? " 3.7" : ""));
            TempDir traced;
            traced.write(file, std::string_view(file) == "scene.zem" ? scene_bytes() : no_zem_file);
            std::vector<std::string> args{file};
            if (pov37) args.insert(args.begin(), "--target=3.7");
            const zem_test::CliRun with_trace = run_zem_rd(traced, args);
            args.insert(args.begin(), "--no-log");
            const zem_test::CliRun without = run_zem_rd(dir, args);
            EXPECT_EQ(without.status, with_trace.status);
            EXPECT_TEXT(without.out, with_trace.out);
            EXPECT_TEXT(without.err, with_trace.err);
            EXPECT_FALSE(dir.exists("elsewhere"));
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file("zem.log")));
        }
    }
    const zem_test::CliRun later = run_zem_rd(dir, {"--no-log", "--log=t.log", "scene.zem"});
    EXPECT_EQ(later.status, 0);
    EXPECT_TRUE(dir.exists("t.log"));
    std::filesystem::remove(dir.file("t.log"));
    EXPECT_EQ(run_zem_rd(dir, {"--log=t.log", "--no-log", "scene.zem"}).status, 0);
    EXPECT_FALSE(dir.exists("t.log"));
}

TEST(OutDir, NameIsTheBaseNameWithoutZem) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"scene.zem", "scene"},   {"a/b/Scene.ZEM", "Scene"}, {"x.Zem", "x"},      {"x.zem.zem", "x.zem"},
        {"noext", "noext"},       {"a.zemx", "a.zemx"},       {"dir/old/", "old"}, {".zem", ".zem"},
        {"/abs/path/f.zEm", "f"}, {"a.pov", "a.pov"},
    };
    for (const auto& c : cases) EXPECT_EQ(zem::output_name_of(c.path), c.name) << c.path;
}

// Each file of a batch gets exactly the outputs of a run of its own, its
// messages after its name, in the order of the files; a file that fails
// fails alone, and the status tells that one did.
TEST(OutDir, EachFileGetsTheOutputsOfARunOfItsOwn) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("in"));
    std::vector<std::string> args{"--out-dir=out"};
    std::string expected_err(banner);
    // Enough files that they run side by side, each a little different.
    std::vector<std::vector<std::uint8_t>> inputs;
    for (int i = 0; i < 40; ++i) {
        const std::string text =
            std::string(small_scene).replace(std::string(small_scene).find("Moray"), 5, "Moray " + std::to_string(i));
        inputs.push_back(zem_test::zem_bytes(text));
        const std::string name = "in/f" + std::to_string(i) + (i % 2 == 0 ? ".zem" : ".ZEM");
        dir.write(name, inputs.back());
        args.push_back(name);
        const zem::TranslationResult expected = zem::translate_bytes(inputs.back());
        for (std::string_view lines = std::string_view(expected.messages).substr(banner.size()); !lines.empty();) {
            const std::size_t end = lines.find('\n') + 1;
            expected_err += name + ": " + std::string(lines.substr(0, end));
            lines.remove_prefix(end);
        }
    }
    dir.write("in/bad.zem", no_zem_file);
    args.push_back("in/bad.zem");
    expected_err += "in/bad.zem: !! No Zem file\nin/bad.zem: " + zem_test::salvage_hint(7, 8);
    args.push_back("in/missing.zem");
    expected_err += "in/missing.zem: Cannot open file in/missing.zem (No such file or directory)\n";
    expected_err += "40 files translated, 2 failed\n";

    const zem_test::CliRun run = run_zem_rd(dir, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.out, "");
    EXPECT_TEXT(run.err, expected_err);
    for (int i = 0; i < 40; ++i) {
        const zem::TranslationResult expected = zem::translate_bytes(inputs[static_cast<std::size_t>(i)]);
        const std::string name = "out/f" + std::to_string(i);
        EXPECT_TEXT(zem_test::read_file(dir.file(name + ".pov")), expected.scene);
        EXPECT_TEXT(zem_test::read_file(dir.file(name + ".log")), expected.trace);
    }
    // A file that is no ZEM file keeps its empty trace, as a run of its own
    // would; one that cannot be opened leaves nothing.
    EXPECT_TRUE(dir.exists("out/bad.log"));
    EXPECT_FALSE(dir.exists("out/bad.pov"));
    EXPECT_FALSE(dir.exists("out/missing.pov"));
    EXPECT_FALSE(dir.exists("zem.log"));
    EXPECT_EQ(names_in(dir.file("out")).size(), 81u);
}

// With every file whole the status is 0; --no-log and --target=3.7 hold
// for each file; two files of one NAME are refused before anything is
// written; a folder that cannot be made is told once.
TEST(OutDir, StatusNoLogAndRefusals) {
    TempDir dir;
    dir.write("a.zem", scene_bytes());
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/b.zem", scene_bytes());
    dir.write("sub/a.ZEM", scene_bytes());
    dir.write("file", {});

    const zem_test::CliRun whole =
        run_zem_rd(dir, {"--no-log", "--target", "3.7", "--out-dir", "o", "a.zem", "sub/b.zem"});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(names_in(dir.file("o")), (std::vector<std::string>{"a.pov", "b.pov"}));
    EXPECT_TEXT(zem_test::read_file(dir.file("o/b.pov")), zem::translate_bytes_for_pov37(scene_bytes()).scene);
    EXPECT_TRUE(whole.err.ends_with("\n2 files translated, 0 failed\n")) << whole.err;

    const zem_test::CliRun twice = run_zem_rd(dir, {"--out-dir=p", "a.zem", "sub/b.zem", "sub/a.ZEM"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TEXT(twice.err, std::string(banner) + "Files a.zem and sub/a.ZEM both make p/a.pov\n");
    EXPECT_FALSE(dir.exists("p"));

    const zem_test::CliRun no_folder = run_zem_rd(dir, {"--out-dir=file/o", "a.zem"});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_TEXT(no_folder.err, std::string(banner) + "Cannot create file/o (Not a directory)\n");

    // The whole path, as mkdir -p makes it; a file on the way stops it.
    const zem_test::CliRun deep = run_zem_rd(dir, {"--no-log", "--out-dir=x/y//z/", "a.zem"});
    EXPECT_EQ(deep.status, 0) << deep.err;
    EXPECT_EQ(names_in(dir.file("x/y/z")), (std::vector<std::string>{"a.pov"}));
    std::filesystem::rename(dir.file("file"), dir.file("x/file"));
    const zem_test::CliRun under_file = run_zem_rd(dir, {"--out-dir=x/file/z", "a.zem"});
    EXPECT_EQ(under_file.status, 1);
    EXPECT_TEXT(under_file.err, std::string(banner) + "Cannot create x/file/z (Not a directory)\n");
}

}  // namespace
