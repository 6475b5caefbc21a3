#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include "support/cli.h"
#include "support/run.h"
#include "support/run_checks.h"
#include "support/text_compare.h"

namespace {

using zem_test::banner;
using zem_test::run_zem_rd;
using zem_test::TempDir;

using zem_test::small_scene;

const std::string usage = "Usage: zem_rd zem_file\nExample: zem_rd test.zem\n";

TEST(CommandLine, NoArgumentPrintsTheUsage) {
    TempDir dir;
    const zem_test::CliRun run = run_zem_rd(dir, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, std::string(banner) + "No file specified\n" + usage);
    EXPECT_TEXT(run.out, "");
    EXPECT_FALSE(dir.exists("zem.log"));
}

// Help goes to standard output, whole, and ends the run before any file is
// looked at.
TEST(CommandLine, HelpPrintsTheBannerAndTheUsage) {
    const std::string help = std::string(banner) +
                             "Usage: zem_rd [OPTION]... zem_file\n"
                             "       zem_rd [OPTION]... --out-dir=DIR zem_file...\n"
                             "Example: zem_rd test.zem\n"
                             "Writes the scene text to standard output and a trace of the file to zem.log.\n"
                             "Options:\n"
                             "  --target=3.7       write scene text that POV-Ray 3.7 renders: what 3.7 no\n"
                             "                     longer reads is rewritten or kept as a comment, and\n"
                             "                     declarations move before their first use (the trace\n"
                             "                     and the messages stay the same)\n"
                             "  --target=gltf      write the scene as binary glTF 2.0 (.glb): its shapes\n"
                             "                     as meshes, CSG computed, textures as materials, the\n"
                             "                     camera and the lights; to -o FILE, DIR/NAME.glb or a\n"
                             "                     standard output that is no terminal\n"
                             "  --target=obj       write the meshes as glTF has them to a Wavefront OBJ\n"
                             "                     and its materials to NAME.mtl beside it (pictures as\n"
                             "                     NAME-N.png); to -o FILE or DIR/NAME.obj only\n"
                             "  --target=stl       write the closed solids as binary STL (1 unit = 1 mm,\n"
                             "                     +z up), open surfaces left out; to -o FILE,\n"
                             "                     DIR/NAME.stl or a standard output that is no terminal\n"
                             "  --tolerance=T      for glTF, OBJ and STL, the largest distance between a\n"
                             "                     mesh and its shape, as a fraction of the shape's size\n"
                             "                     (default 0.01)\n"
                             "  --log=PATH         write the trace to PATH instead of zem.log in the\n"
                             "                     current directory\n"
                             "  --no-log           make no trace: no file is written for it\n"
                             "  -q, --quiet        on standard error only what went wrong, and a batch's\n"
                             "                     count: no banner, versions or modeller's name\n"
                             "  --salvage          translate a file cut short as far as it is whole, a file\n"
                             "                     padded at its end without what follows its end, and\n"
                             "                     one with damage inside reading on past it\n"
                             "  -o, --output=FILE  write the scene text to FILE instead of standard\n"
                             "                     output; FILE is replaced only by a whole scene text\n"
                             "  --out-dir=DIR      translate each zem_file into DIR/NAME.pov (NAME.glb,\n"
                             "                     NAME.obj, NAME.stl for those targets), its trace into\n"
                             "                     DIR/NAME.log (NAME: the file's name without .zem),\n"
                             "                     several files at once\n"
                             "  -h, --help         print this help and exit\n"
                             "  --version          print the version and exit\n"
                             "  --                 end of the options: what follows are files\n"
                             "An option's value may also be the next argument (--log PATH). The file -\n"
                             "is standard input; a file whose name starts with '-' can be given as ./NAME.\n"
                             "Exit status: 0 when every file was translated whole, 2 when a file held\n"
                             "damage inside (\"!! Damage: ...\"), when --salvage translated a damaged\n"
                             "file, or when glTF, OBJ or STL left shapes out, 1 otherwise.\n";
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(small_scene));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"--help"}, {"--help", "scene.zem"}}) {
        SCOPED_TRACE(args.size() == 1 ? args[0] : args[0] + " " + args[1]);
        const zem_test::CliRun run = run_zem_rd(dir, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TEXT(run.out, help);
        EXPECT_TEXT(run.err, "");
        EXPECT_FALSE(dir.exists("zem.log"));
    }
}

TEST(CommandLine, VersionPrintsTheNameAndTheVersion) {
    TempDir dir;
    const zem_test::CliRun run = run_zem_rd(dir, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TEXT(run.out, "zem_rd " ZEM_RD_VERSION "\n");
    EXPECT_TRUE(std::regex_match(run.out, std::regex("zem_rd [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << run.out;
    EXPECT_TEXT(run.err, "");
    EXPECT_FALSE(dir.exists("zem.log"));
}

// Anything else that starts with '-' is an option zem_rd does not know,
// also when a file follows it, and so is a target other than 3.7; "--" with
// nothing after it names no file.
TEST(CommandLine, UnknownOptionsAndAMissingFileAfterTheEndOfOptions) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(small_scene));
    const std::string more = "Try 'zem_rd --help' for more information.\n";
    const std::string none = std::string("No file specified\n") + usage;
    const std::string unknown_target = ": --target takes 3.7, gltf, obj or stl\n" + more;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x"}, "Unknown option -x\n" + more},
        {{"--verbose", "scene.zem"}, "Unknown option --verbose\n" + more},
        {{"scene.zem", "--verbose"}, "Unknown option --verbose\n" + more},
        {{"-help"}, "Unknown option -help\n" + more},
        {{"---"}, "Unknown option ---\n" + more},
        {{"--version=2"}, "Unknown option --version=2\n" + more},
        {{"--"}, none},
        {{"--target=3.7"}, none},
        {{"--target=3.7", "--"}, none},
        {{"--target=3.8", "scene.zem"}, "Unknown target 3.8" + unknown_target},
        {{"--target", "3.6", "scene.zem"}, "Unknown target 3.6" + unknown_target},
        {{"--target=3.7", "-x"}, "Unknown option -x\n" + more},
        {{"--log=t.log", "--target=3.7", "--bogus", "scene.zem"}, "Unknown option --bogus\n" + more},
        {{"--log"}, "Option --log needs a value\n" + more},
        {{"--log="}, "Option --log needs a value\n" + more},
        {{"--target"}, "Option --target needs a value\n" + more},
        {{"--logs=t.log", "scene.zem"}, "Unknown option --logs=t.log\n" + more},
        {{"-o"}, "Option -o needs a value\n" + more},
        {{"--output=", "scene.zem"}, "Option --output needs a value\n" + more},
        {{"--out-dir"}, "Option --out-dir needs a value\n" + more},
        {{"-oscene.pov", "scene.zem"}, "Unknown option -oscene.pov\n" + more},
        {{"--no-log=yes", "scene.zem"}, "Unknown option --no-log=yes\n" + more},
        {{"--out-dir=o"}, none},
        {{"scene.zem", "scene.zem"}, "Several files need --out-dir=DIR\n" + more},
        {{"scene.zem", "--", "--target=3.7"}, "Several files need --out-dir=DIR\n" + more},
        {{"--out-dir=o", "--log=t.log", "scene.zem"}, "Option --log does not go with --out-dir\n" + more},
        {{"--out-dir=o", "-o", "s.pov", "scene.zem"}, "Option --output does not go with --out-dir\n" + more},
        {{"--out-dir=o", "scene.zem", "-"}, "Standard input (-) is no file for --out-dir\n" + more},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const zem_test::CliRun run = run_zem_rd(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TEXT(run.err, std::string(banner) + c.message);
        EXPECT_TEXT(run.out, "");
        EXPECT_FALSE(dir.exists("zem.log"));
        EXPECT_FALSE(dir.exists("o"));
    }
}

// Options stand anywhere among the files until "--", as getopt_long
// permutes them: before, between and after, each the same run.
TEST(CommandLine, OptionsAnywhereAmongTheFiles) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(small_scene));
    dir.write("other.zem", zem_test::zem_bytes(small_scene));
    const zem_test::CliRun reference = run_zem_rd(dir, {"--target=3.7", "--no-log", "scene.zem"});
    ASSERT_EQ(reference.status, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"scene.zem", "--target=3.7", "--no-log"},
             {"--no-log", "scene.zem", "--target", "3.7"},
         }) {
        const zem_test::CliRun run = run_zem_rd(dir, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, reference.out);
        EXPECT_EQ(run.err, reference.err);
        EXPECT_FALSE(dir.exists("zem.log"));
    }
    // A batch whose options follow and stand between its files.
    const zem_test::CliRun batch = run_zem_rd(dir, {"--out-dir=o2", "scene.zem", "--no-log", "other.zem", "-q"});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_TEXT(batch.err, "2 files translated, 0 failed\n");
    EXPECT_FALSE(dir.exists("o2/scene.log"));
    EXPECT_TRUE(dir.exists("o2/other.pov"));
    EXPECT_FALSE(dir.exists("--no-log"));
}

// A file whose name looks like an option is reached as ./NAME or after
// "--"; a lone "-" is standard input, and a file of that name is ./-.
TEST(CommandLine, FilesNamedLikeOptionsAreReachable) {
    TempDir dir;
    for (const char* name : {"--help", "-x", "-"}) dir.write(name, zem_test::zem_bytes(small_scene));
    const std::vector<std::string> cases[] = {{"./--help"}, {"--", "--help"}, {"./-x"}, {"--", "-x"}, {"./-"}};
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        std::filesystem::remove(dir.file("zem.log"));
        const zem_test::CliRun run = run_zem_rd(dir, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TEXT(run.out, "// Made by hand\n// Material Section\n// Object Section\n");
        EXPECT_TEXT(run.err, std::string(banner) +
                                 "Zem File version: 0100\nPovray Section version: 0200\n"
                                 "Modeller Section version: 0001\nModeller Name: Moray\n");
        EXPECT_TRUE(dir.exists("zem.log"));
    }
    const zem_test::CliRun missing = run_zem_rd(dir, {"--", "--version"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TEXT(missing.err, std::string(banner) + "Cannot open file --version (No such file or directory)\n");
}

// --target=3.7 changes the scene text only: the trace and the messages are
// those of the exact run, and the scene text is the exact one rewritten.
TEST(CommandLine, TargetPovRay37ChangesOnlyTheSceneText) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(zem_test::read_file(ZEM_EXAMPLES_DIR "/scene.zemt")));
    dir.write("-old.zem", zem_test::zem_bytes(zem_test::read_file(ZEM_EXAMPLES_DIR "/scene.zemt")));
    const zem_test::CliRun exact = run_zem_rd(dir, {"scene.zem"});
    ASSERT_EQ(exact.status, 0);
    const std::string exact_trace = zem_test::read_file(dir.file("zem.log"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--target=3.7", "scene.zem"},
                                                 {"--target=3.7", "--", "-old.zem"},
                                                 {"--target=3.7", "./-old.zem"}}) {
        SCOPED_TRACE(args.back());
        std::filesystem::remove(dir.file("zem.log"));
        const zem_test::CliRun run = run_zem_rd(dir, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TEXT(run.err, exact.err);
        EXPECT_TRUE(zem_test::read_file(dir.file("zem.log")) == exact_trace) << "the trace differs";
        EXPECT_TEXT(run.out, zem_test::read_file(ZEM_EXAMPLES_DIR "/scene-3.7.pov"));
    }
    EXPECT_TEXT(exact.out, zem_test::read_file(ZEM_EXAMPLES_DIR "/scene.pov"));
}

TEST(CommandLine, InputThatCannotBeOpened) {
    TempDir dir;
    const zem_test::CliRun run = run_zem_rd(dir, {"no such file.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, std::string(banner) + "Cannot open file no such file.zem (No such file or directory)\n");
    EXPECT_TEXT(run.out, "");
    EXPECT_FALSE(dir.exists("zem.log"));  // the input is opened first
}

// zem.log that cannot be created, or that is another file under that name
// (through a link, a FIFO, a device, the input or standard output itself):
// it is told at once, why, and left as it was; the translation goes on
// without a trace, and the run ends with status 1.
TEST(CommandLine, TraceLogThatCannotBeCreatedOrIsAnotherFile) {
    const std::string messages =
        "Zem File version: 0100\nPovray Section version: 0200\n"
        "Modeller Section version: 0001\nModeller Name: Moray\n";
    const std::string scene_text = "// Made by hand\n// Material Section\n// Object Section\n";
    const struct {
        const char* setup;    // makes what stands at zem.log
        const char* command;  // the run
        const char* reason;
        const char* check;  // run after it: shows what zem.log and its target hold now
        const char* shown;  // what the check prints
    } cases[] = {
        {"mkdir zem.log", "\"$ZEM_RD\" scene.zem", "Is a directory", "test -d zem.log && ls zem.log", ""},
        {"echo keep > other && ln -s other zem.log", "\"$ZEM_RD\" scene.zem", "a symbolic link",
         "test -L zem.log && cat other", "keep\n"},
        {"ln -s missing zem.log", "\"$ZEM_RD\" scene.zem", "a symbolic link",
         "test -L zem.log && test ! -e missing && echo absent", "absent\n"},
        {"ln -s /dev/null zem.log", "\"$ZEM_RD\" scene.zem", "a symbolic link", "test -L zem.log", ""},
        // Nobody reads the FIFO: the open must not wait for a reader.
        {"mkfifo zem.log", "timeout 10 \"$ZEM_RD\" scene.zem", "not a regular file", "test -p zem.log", ""},
        // Someone does (the test itself, holding it open to read), and is
        // sent nothing.
        {"mkfifo zem.log && exec 3<>zem.log", "timeout 10 \"$ZEM_RD\" scene.zem", "not a regular file",
         "dd iflag=nonblock if=/dev/fd/3 bs=65536 count=1 2>/dev/null | wc -c; test -p zem.log", "0\n"},
        {"cp scene.zem zem.log", "\"$ZEM_RD\" zem.log", "it is the input file", "cmp zem.log scene.zem && echo same",
         "same\n"},
        {"ln scene.zem zem.log", "\"$ZEM_RD\" scene.zem", "it is the input file", "cmp zem.log scene.zem && echo same",
         "same\n"},
        // The scene text goes where standard output goes, after what was there.
        {"echo first > zem.log", "\"$ZEM_RD\" scene.zem >> zem.log", "it is standard output", "cat zem.log",
         "first\n// Made by hand\n// Material Section\n// Object Section\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        TempDir dir;
        dir.write("scene.zem", zem_test::zem_bytes(small_scene));
        const std::string input = zem_test::read_file(dir.file("scene.zem"));
        const zem_test::CliRun run =
            zem_test::run_script(dir, std::string(c.setup) + "\n" + c.command + "\nstatus=$?\n{ " + c.check +
                                          "; } >&2 || echo 'check failed' >&2\nexit $status");
        EXPECT_EQ(zem_test::read_file(dir.file("scene.zem")), input);
        EXPECT_EQ(run.status, 1);
        EXPECT_TEXT(run.err, std::string(banner) + "Cannot open zem.log (" + c.reason + ")\n" + messages + c.shown);
        EXPECT_TEXT(run.out, std::string(c.reason) == "it is standard output" ? "" : scene_text);
    }
}

// A device at zem.log, where one can be made here, is refused like a FIFO;
// writing the trace to it would have been a write to the device.
TEST(CommandLine, TraceLogThatIsADeviceIsRefused) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(small_scene));
    if (zem_test::run_in(dir, "mknod zem.log c 1 3 2>/dev/null").status != 0)
        GTEST_SKIP() << "no device can be made here";
    const zem_test::CliRun run = run_zem_rd(dir, {"scene.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err.rfind(std::string(banner) + "Cannot open zem.log (not a regular file)\nZem File version: 0100\n", 0),
        0u)
        << run.err;
    EXPECT_TEXT(run.out, "// Made by hand\n// Material Section\n// Object Section\n");
}

// The binary writes what the translation in the process writes, and the
// trace lands in zem.log in the current directory.
TEST(CommandLine, TranslatesAFileAndWritesTheTraceLogHere) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(small_scene);
    dir.write("scene.zem", bytes);
    const zem_test::CliRun run = run_zem_rd(dir, {"scene.zem"});
    const zem::TranslationResult expected = zem::translate_bytes(bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_TEXT(run.out, "// Made by hand\n// Material Section\n// Object Section\n");
    EXPECT_TEXT(run.err, std::string(banner) +
                             "Zem File version: 0100\nPovray Section version: 0200\n"
                             "Modeller Section version: 0001\nModeller Name: Moray\n");
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), expected.trace);
    EXPECT_TEXT(run.out, expected.scene);
    EXPECT_TEXT(run.err, expected.messages);
}

// The trace goes where --log names it, in either form, a link or a device
// included; the options come in any order before the file, and the last of
// one kind counts. The scene text and the messages are those of a run with
// zem.log, and no zem.log is made.
TEST(CommandLine, TraceGoesWhereLogNamesIt) {
    TempDir dir;
    const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(small_scene);
    dir.write("scene.zem", bytes);
    const zem::TranslationResult expected = zem::translate_bytes(bytes);
    std::filesystem::create_directory(dir.file("logs"));
    std::filesystem::create_symlink("logs/linked.log", dir.file("link.log"));
    const struct {
        std::vector<std::string> args;
        const char* written;  // where the trace lands, or null for nowhere to read back
    } cases[] = {
        {{"--log=logs/t.log", "scene.zem"}, "logs/t.log"},
        {{"--log", "logs/u.log", "scene.zem"}, "logs/u.log"},
        {{"--log=link.log", "scene.zem"}, "logs/linked.log"},
        {{"--log=/dev/null", "scene.zem"}, nullptr},
        {{"--log=logs/first.log", "--log=logs/second.log", "scene.zem"}, "logs/second.log"},
        {{"--target", "3.7", "--log=logs/v.log", "--", "scene.zem"}, "logs/v.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const zem_test::CliRun run = run_zem_rd(dir, c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_TEXT(run.err, expected.messages);
        if (c.args[0] != "--target") {
            EXPECT_TEXT(run.out, expected.scene);
        }
        if (c.written != nullptr) {
            EXPECT_TEXT(zem_test::read_file(dir.file(c.written)), expected.trace);
        }
        EXPECT_FALSE(dir.exists("zem.log"));
    }
    EXPECT_FALSE(dir.exists("logs/first.log"));

    // A trace that cannot be made there is named as the user named it, and
    // the input itself is never the trace.
    const zem_test::CliRun missing = run_zem_rd(dir, {"--log=no/such/dir.log", "scene.zem"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TEXT(missing.out, expected.scene);
    EXPECT_NE(missing.err.find("Cannot open no/such/dir.log (No such file or directory)\n"), std::string::npos)
        << missing.err;
    const zem_test::CliRun input = run_zem_rd(dir, {"--log=scene.zem", "scene.zem"});
    EXPECT_EQ(input.status, 1);
    EXPECT_NE(input.err.find("Cannot open scene.zem (it is the input file)\n"), std::string::npos) << input.err;
    EXPECT_EQ(zem_test::read_file(dir.file("scene.zem")), std::string(bytes.begin(), bytes.end()));
}

// Options are read in a loop: thousands of them cost no stack.
TEST(CommandLine, ManyOptionsAreReadInALoop) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(small_scene));
    const zem_test::CliRun run =
        zem_test::run_script(dir,
                             "args=(); for i in $(seq 20000); do args+=(--target=3.7); done; "
                             "ulimit -s 2048; \"$ZEM_RD\" \"${args[@]}\" --log=/dev/null scene.zem > out.pov");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(zem_test::read_file(dir.file("out.pov")).starts_with("#version 3.7;\n"));
}

// A file that is not translated is a failure: its first chunk is not a
// file section, or its end is not the file's end (one byte short, one byte
// long), with or without --target=3.7.
// An escape sequence in the modeller's name reaches the terminal as
// blanks; zem.log keeps its bytes.
TEST(CommandLine, ModellerNameReachesStandardErrorWithoutControlBytes) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(R"(
        chunk FILESECTION { word 0x0100
            chunk MODELLERSECTION { word 0x0001 string "\x1B]0;owned\x07\x9B2J\x7FMoray" } })"));
    const zem_test::CliRun run = run_zem_rd(dir, {"scene.zem"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TEXT(run.err,
                std::string(banner) +
                    "Zem File version: 0100\nModeller Section version: 0001\nModeller Name:  ]0;owned  2J Moray\n");
    EXPECT_NE(zem_test::read_file(dir.file("zem.log"))
                  .find("\"\x1B]0;owned\x07\x9B"
                        "2J\x7FMoray\""),
              std::string::npos);
}

TEST(CommandLine, FileThatIsNotAZemFileEndsWithStatusOne) {
    TempDir dir;
    dir.write("empty.zem", {});
    dir.write("short.zem", {0x50, 0x50, 0x09, 0x00, 0x00, 0x00, 0x00, 0x01});
    dir.write("long.zem", {0x50, 0x50, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01});
    dir.write("text.zem", {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string no_zem_file = std::string(banner) + "!! No Zem file\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"empty.zem"}, no_zem_file},
        {{"short.zem"}, no_zem_file + zem_test::salvage_hint(8, 9)},
        {{"long.zem"}, no_zem_file + zem_test::salvage_hint(8, 7)},
        {{"--target=3.7", "long.zem"}, no_zem_file + zem_test::salvage_hint(8, 7)},
        {{"text.zem"}, no_zem_file},
    };
    for (const auto& [args, err] : cases) {
        const std::string name = args.back();
        std::filesystem::remove(dir.file("zem.log"));
        const zem_test::CliRun run = run_zem_rd(dir, args);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_TEXT(run.err, err) << name;
        EXPECT_TEXT(run.out, "") << name;
        EXPECT_TRUE(dir.exists("zem.log")) << name;
    }
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")),
                "\nidentifier  : 6568 (unknown_system_token)\nstart       : 0000\nend         : A6F6C6C\n"
                "len         : A6F6C6C\nraw data:\ndecoded data:\n");
}

// --salvage through the real binary: the status of each kind of file, the
// scene text where -o puts it, and a batch's count. A whole file is
// translated as without the option; one cut short or padded with status
// 2; one that is no ZEM file, or whose salvaged text cannot be written,
// fails as always.
TEST(CommandLine, SalvageTranslatesDamagedFilesWithStatusTwo) {
    TempDir dir;
    const std::vector<std::uint8_t> whole = zem_test::zem_bytes(small_scene);
    // Cut inside the Modeller section, the last chunk: 14 bytes from the end.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 10);
    std::vector<std::uint8_t> padded = whole;
    padded.insert(padded.end(), 512, 0x1A);
    dir.write("whole.zem", whole);
    dir.write("cut.zem", cut);
    dir.write("padded.zem", padded);
    dir.write("text.zem", {'h', 'e', 'l', 'l', 'o', '\n'});
    dir.write("header.zem", {0x50, 0x50, 0x06});
    const zem_test::CliRun plain = run_zem_rd(dir, {"whole.zem"});
    ASSERT_EQ(plain.status, 0);
    const std::string plain_log = zem_test::read_file(dir.file("zem.log"));
    const std::string versions = "Zem File version: 0100\nPovray Section version: 0200\n";
    const std::string cut_report =
        "!! Salvage: the file ends 10 bytes before its header says\n"
        "!! Salvage: 1 chunk cut and closed: ZEM_FILESECTION_TAG at 0x0\n"
        "!! Salvage: 1 chunk left out: ZEM_MODELLERSECTION_TAG at " +
        [&] {
            char offset[16];
            std::snprintf(offset, sizeof offset, "0x%zx", whole.size() - 14);
            return std::string(offset);
        }() +
        "\n";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // after the banner
        std::string out;
    } cases[] = {
        {{"--salvage", "whole.zem"}, 0, plain.err.substr(banner.size()), plain.out},
        {{"--salvage", "cut.zem"}, 2, versions + cut_report, plain.out},
        {{"--salvage", "--target=3.7", "cut.zem"},
         2,
         versions + cut_report,
         run_zem_rd(dir, {"--target=3.7", "whole.zem"}).out},
        {{"--salvage", "padded.zem"},
         2,
         plain.err.substr(banner.size()) + "!! Salvage: 512 bytes after the file's end are ignored\n",
         plain.out},
        {{"--salvage", "text.zem"}, 1, "!! No Zem file\n", ""},
        {{"--salvage", "header.zem"}, 1, "!! No Zem file\n", ""},
        {{"--salvage", "-o", "/dev/full", "cut.zem"},
         1,
         versions + cut_report + "!! Cannot write /dev/full (No space left on device)\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const zem_test::CliRun run = run_zem_rd(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TEXT(run.err, std::string(banner) + c.err);
        EXPECT_TEXT(run.out, c.out);
    }
    // The whole file's trace is the same with the option; -o takes a
    // salvaged scene text, which is whole as far as the file goes.
    run_zem_rd(dir, {"--salvage", "whole.zem"});
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), plain_log);
    EXPECT_EQ(run_zem_rd(dir, {"--salvage", "-o", "cut.pov", "cut.zem"}).status, 2);
    EXPECT_TEXT(zem_test::read_file(dir.file("cut.pov")), plain.out);
    // Of a pipe only a byte past the file section is read: how many follow
    // is not known. A cut one is read whole, as a file.
    const zem_test::CliRun padded_pipe =
        zem_test::run_script(dir, "cat padded.zem | \"$ZEM_RD\" --salvage -; exit \"${PIPESTATUS[1]}\"");
    EXPECT_EQ(padded_pipe.status, 2);
    EXPECT_TEXT(padded_pipe.err,
                plain.err + "!! Salvage: the input goes on after the file's end: the rest is ignored\n");
    EXPECT_TEXT(padded_pipe.out, plain.out);
    const zem_test::CliRun cut_pipe =
        zem_test::run_script(dir, "cat cut.zem | \"$ZEM_RD\" --salvage -; exit \"${PIPESTATUS[1]}\"");
    EXPECT_EQ(cut_pipe.status, 2);
    EXPECT_TEXT(cut_pipe.err, std::string(banner) + versions + cut_report);

    // A batch counts a salvaged file as translated; its status is 2 when
    // none failed.
    const zem_test::CliRun batch = run_zem_rd(dir, {"--salvage", "--out-dir=out", "whole.zem", "cut.zem"});
    EXPECT_EQ(batch.status, 2);
    EXPECT_TRUE(batch.err.ends_with("cut.zem: " + cut_report.substr(cut_report.rfind("!! Salvage: 1 chunk left")) +
                                    "2 files translated (1 salvaged), 0 failed\n"))
        << batch.err;
    EXPECT_TEXT(zem_test::read_file(dir.file("out/cut.pov")), plain.out);
    const zem_test::CliRun failed = run_zem_rd(dir, {"--salvage", "--out-dir=out", "cut.zem", "text.zem"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.ends_with("text.zem: !! No Zem file\n1 files translated (1 salvaged), 1 failed\n"))
        << failed.err;
}

// A damaged count asks for far more text than the file could justify: a
// poly of order 65535 reads about 4.7e13 coefficients. The trace stops at
// its budget, and the run at the scene's, with status 1; what was written
// stays, line for line.
TEST(CommandLine, OutputLimitEndsTheRunWithStatusOne) {
    TempDir dir;
    dir.write("poly.zem", zem_test::zem_bytes(zem_test::file_with_section(
                              "OBJECTSECTION", R"(chunk 188 { string "P" word 65535 double 1 2 3 })")));
    const zem_test::CliRun run = run_zem_rd(dir, {"poly.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, std::string(banner) +
                             "Zem File version: 0001\nPovray Section version: 0001\n"
                             "!! Trace limit reached: zem.log stops here\n!! Output limit reached\n" +
                             std::string(zem_test::short_poly_line));
    const std::uint64_t trace_size = std::filesystem::file_size(dir.file("zem.log"));
    for (const std::uint64_t written : {std::uint64_t{run.out.size()}, trace_size}) {
        EXPECT_LE(written, std::uint64_t{64} << 20);
        EXPECT_GT(written, (std::uint64_t{64} << 20) - 4096);
    }
    EXPECT_EQ(run.out.rfind("// scene\n// Object Section\npoly \n{\n// P\n-1 ,\n<1.000000 ,2.000000 ,3.000000 ,", 0),
              0u);
}

// A file read from disk translates as the same bytes handed over in
// memory: a little over 4 MiB of random bytes, dumped three times (by the
// file section, the Povray section and a chunk the walk skips) at three
// alignments of the rows.
TEST(CommandLine, FileReadFromDiskTracesAsFromMemory) {
    const std::size_t payload = (std::size_t{4} << 20) + 12345;
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t skipped_len = static_cast<std::uint32_t>(6 + payload);
    const std::uint32_t povray_len = 6 + 2 + 2 + skipped_len;
    put(0x5050, 2), put(6 + 2 + povray_len, 4), put(0x0100, 2);                // file section, version
    put(0x5060, 2), put(povray_len, 4), put(0x0100, 2), put('s' << 8 | 1, 2);  // Povray section, version, "s"
    put(0x0FFF, 2), put(skipped_len, 4);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < payload; ++i) {
        state = state * 1103515245 + 12345;
        bytes.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    TempDir dir;
    dir.write("large.zem", bytes);
    const zem_test::CliRun run = run_zem_rd(dir, {"large.zem"});
    const zem::TranslationResult in_memory = zem::translate_bytes(bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(in_memory.status, 0);
    EXPECT_TEXT(run.out, in_memory.scene);
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), in_memory.trace);
}

// Offsets are 32-bit: a file of 2^32 bytes or more is not a ZEM file, even
// when its first header claims exactly its length. A sparse file costs no disk.
TEST(CommandLine, FileOfFourGibibytesIsNotAZemFile) {
    TempDir dir;
    const std::string path = dir.file("huge.zem");
    {
        std::ofstream out(path, std::ios::binary);
        const unsigned char header[] = {0x50, 0x50, 0x00, 0x00, 0x00, 0x00};  // len 2^32 wraps to 0
        out.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    std::error_code error;
    std::filesystem::resize_file(path, std::uint64_t{1} << 32, error);
    if (error) GTEST_SKIP() << "no room for a sparse file of 4 GiB here: " << error.message();
    const zem_test::CliRun run = run_zem_rd(dir, {"huge.zem"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TEXT(run.err, std::string(banner) + "!! No Zem file\n");
    EXPECT_TEXT(run.out, "");
}

// The program never sets a locale, so numbers keep their decimal point
// whatever the environment asks for: a run under a locale whose decimal
// point is a comma writes the same bytes as one under C. CI generates the
// locale, so there the test must run.
TEST(CommandLine, NumbersDoNotDependOnTheLocale) {
    constexpr const char* comma_locale = "de_DE.UTF-8";
    const locale_t locale = newlocale(LC_ALL_MASK, comma_locale, locale_t{});
    if (locale == locale_t{}) {
        if (zem_test::running_in_ci()) FAIL() << comma_locale << " is not installed; .ci/run generates it";
        GTEST_SKIP() << comma_locale << " is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    const std::string decimal_point = nl_langinfo_l(RADIXCHAR, locale);
    freelocale(locale);
    ASSERT_EQ(decimal_point, ",");

    TempDir dir;
    std::filesystem::copy_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/scene.zem", dir.file("scene.zem"));
    const zem_test::CliRun c_run = run_zem_rd(dir, {"scene.zem"}, {{"LC_ALL", "C"}});
    const std::string c_trace = zem_test::read_file(dir.file("zem.log"));
    const zem_test::CliRun comma_run = run_zem_rd(dir, {"scene.zem"}, {{"LC_ALL", comma_locale}});
    EXPECT_EQ(comma_run.status, 0);
    EXPECT_TEXT(comma_run.out, zem_test::read_file(std::string(ZEM_EXAMPLES_DIR) + "/scene.pov"));
    EXPECT_TEXT(comma_run.out, c_run.out);
    EXPECT_TEXT(comma_run.err, c_run.err);
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), c_trace);
    EXPECT_NE(c_trace.find("Double: 0.400000\n"), std::string::npos);
}

}  // namespace

namespace {

// The shapes example with the length of its light source made 65536: as a
// user would damage it, with dd.
TEST(CommandLine, DamageInsideIsToldAndSalvaged) {
    TempDir dir;
    const std::string shapes = zem_test::read_file(std::string(ZEM_EXAMPLES_BUILD_DIR) + "/shapes.zem");
    dir.write("shapes.zem", std::vector<std::uint8_t>(shapes.begin(), shapes.end()));
    const zem_test::CliRun damage = zem_test::run_script(dir,
                                                         "cp shapes.zem x.zem && printf '\\x00\\x00\\x01\\x00' | "
                                                         "dd of=x.zem bs=1 seek=$((0x30c)) conv=notrunc status=none");
    ASSERT_EQ(damage.status, 0) << damage.err;
    const zem_test::CliRun whole = run_zem_rd(dir, {"--no-log", "shapes.zem"});
    ASSERT_EQ(whole.status, 0);
    const std::string versions = whole.err;  // the banner, versions and modeller lines

    const zem_test::CliRun plain = run_zem_rd(dir, {"x.zem"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_TEXT(plain.err, versions +
                               "!! Damage: 1 chunk overruns its parent: light_source at 0x30a\n"
                               "!! Damage: what follows an overrun in its parent is not translated: --salvage "
                               "looks further\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("zem.log")));
    EXPECT_EQ(zem_test::line_out_of_order(plain.out, whole.out), std::nullopt);

    const zem_test::CliRun salvaged = run_zem_rd(dir, {"--salvage", "-o", "x.pov", "x.zem"});
    EXPECT_EQ(salvaged.status, 2);
    EXPECT_TEXT(salvaged.err, versions +
                                  "!! Salvage: 122 bytes skipped at 0x30a: ZEM_OBJECTSECTION_TAG at 0x304 goes on "
                                  "at 0x384\n"
                                  "!! Damage: 1 chunk overruns its parent: light_source at 0x30a\n");
    const std::string recovered = zem_test::read_file(dir.file("x.pov"));
    EXPECT_EQ(zem_test::line_out_of_order(recovered, whole.out), std::nullopt);
    // All but the light source's lines: 11 of 502.
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(whole.out), 502);
    EXPECT_EQ(lines(recovered), 491);
    EXPECT_LT(lines(plain.out), 100);

    // In a batch: damaged, salvaged, and one of which nothing whole is
    // left, which fails.
    dir.write("cut.zem", std::vector<std::uint8_t>(shapes.begin(), shapes.begin() + 0x40));
    const zem_test::CliRun batch = run_zem_rd(dir, {"--out-dir=out", "--no-log", "shapes.zem", "x.zem", "cut.zem"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_TRUE(batch.err.ends_with("2 files translated (1 damaged), 1 failed\n")) << batch.err;
    const zem_test::CliRun salvaging =
        run_zem_rd(dir, {"--out-dir=out", "--salvage", "--no-log", "shapes.zem", "x.zem", "cut.zem"});
    EXPECT_EQ(salvaging.status, 1);
    EXPECT_NE(salvaging.err.find("cut.zem: !! Salvage: nothing whole is left\n"), std::string::npos) << salvaging.err;
    EXPECT_TRUE(salvaging.err.ends_with("2 files translated (1 damaged), 1 failed\n")) << salvaging.err;
    dir.write("end.zem", std::vector<std::uint8_t>(shapes.begin(), shapes.end() - 40));
    const zem_test::CliRun counted =
        run_zem_rd(dir, {"--out-dir=out", "--salvage", "--no-log", "shapes.zem", "x.zem", "end.zem"});
    EXPECT_EQ(counted.status, 2);
    EXPECT_TRUE(counted.err.ends_with("3 files translated (1 damaged, 1 salvaged), 0 failed\n")) << counted.err;
}

}  // namespace

namespace {

// A file that cannot be opened says why, as the system does; in a batch too.
TEST(CommandLine, FailedOpensGiveTheirReason) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.zem"));
    const struct {
        std::vector<std::string> args;
        std::string err;  // after the banner
    } cases[] = {
        {{"missing.zem"}, "Cannot open file missing.zem (No such file or directory)\n"},
        {{"folder.zem"}, "Cannot open file folder.zem (Is a directory)\n"},
        {{"--out-dir=out", "missing.zem", "folder.zem"},
         "missing.zem: Cannot open file missing.zem (No such file or directory)\n"
         "folder.zem: Cannot open file folder.zem (Is a directory)\n"
         "0 files translated, 2 failed\n"},
    };
    for (const auto& c : cases) {
        const zem_test::CliRun run = run_zem_rd(dir, c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TEXT(run.err, std::string(banner) + c.err);
    }
}

}  // namespace

namespace {

// --quiet keeps only what went wrong: nothing for a whole file, the damage
// lines for a damaged one, the reason of a failed open.
TEST(CommandLine, QuietKeepsOnlyWhatWentWrong) {
    TempDir dir;
    dir.write("scene.zem", zem_test::zem_bytes(small_scene));
    dir.write("damaged.zem", zem_test::zem_bytes(zem_test::file_with_section(
                                 "OBJECTSECTION", R"(chunk 239 len=0 { string "Ball" dvector 1 2 3 double 0.5 })")));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-q", "scene.zem"}, 0, ""},
        {{"scene.zem", "--quiet", "--target=3.7"}, 0, ""},
        {{"--quiet", "damaged.zem"},
         2,
         "!! Damage: 1 chunk overruns its parent: sphere at 0x1c\n"
         "!! Damage: what follows an overrun in its parent is not translated: --salvage looks further\n"},
        {{"-q", "missing.zem"}, 1, "Cannot open file missing.zem (No such file or directory)\n"},
        {{"-q", "-x"}, 1, "Unknown option -x\nTry 'zem_rd --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const zem_test::CliRun run = run_zem_rd(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TEXT(run.err, c.err);
    }
    const zem_test::CliRun loud = run_zem_rd(dir, {"scene.zem"});
    EXPECT_EQ(run_zem_rd(dir, {"-q", "scene.zem"}).out, loud.out);
}

}  // namespace
