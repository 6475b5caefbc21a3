// Outputs that harm no other file, through the real binary: planted links
// and hard links, FIFOs and devices where the outputs go, outputs that are
// inputs or standard output or each other, file size limits, signals, the
// lock on a trace, names with control bytes, long names and the memory of
// a stream. Each case tells the status, the messages and the files left.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scenes.h"
#include "support/cli.h"
#include "support/run.h"
#include "support/text_compare.h"

namespace {

using zem_test::banner;
using zem_test::CliRun;
using zem_test::run_script;
using zem_test::small_scene;
using zem_test::TempDir;

const std::string versions =
    "Zem File version: 0100\nPovray Section version: 0200\n"
    "Modeller Section version: 0001\nModeller Name: Moray\n";

const std::vector<std::uint8_t>& scene_bytes() {
    static const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(small_scene);
    return bytes;
}
const zem::TranslationResult& expected() {
    static const zem::TranslationResult result = zem::translate_bytes(scene_bytes());
    return result;
}

// Each line of `lines` after "FILE: ", as a batch shows a file's messages.
std::string in_batch(const std::string& file, std::string_view lines) {
    std::string shown;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n') + 1;
        shown += file + ": " + std::string(lines.substr(0, end));
        lines.remove_prefix(end);
    }
    return shown;
}

// A case: what stands where the outputs go, the run, and what is left.
struct Case {
    const char* name;
    std::string setup;    // bash, in a folder holding scene.zem
    std::string command;  // the run
    int status;
    std::string err;    // standard error after the banner
    std::string check;  // bash run afterwards; prints what is left
    std::string left;   // what the check prints
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("scene.zem", scene_bytes());
        const CliRun setup = run_script(dir, c.setup);
        if (setup.status != 0) {
            // Only a device needs what a machine may not allow.
            ASSERT_NE(c.setup.find("mknod"), std::string::npos) << setup.err;
            continue;
        }
        const CliRun run = run_script(dir, c.command);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TEXT(run.err, std::string(banner) + c.err);
        const CliRun left = run_script(dir, c.check + "\nls -A | grep -c '^zem_rd-.*\\.tmp$'");
        EXPECT_TEXT(left.out, c.left + "0\n") << left.err;
        EXPECT_TEXT(zem_test::read_file(dir.file("scene.zem")),
                    std::string(scene_bytes().begin(), scene_bytes().end()));
    }
}

// The outputs of --out-dir are the program's own names: nothing there is
// followed, written through or waited for.
TEST(OutputSafety, OutDirTakesOnlyItsOwnRegularFiles) {
    const std::string batch = "\"$ZEM_RD\" --out-dir=out scene.zem";
    const std::string ran = in_batch("scene.zem", versions);
    const std::string failed = "0 files translated, 1 failed\n";
    const std::string pov_then = "cat owned; ls out";
    run_cases({
        {"link at NAME.log", "mkdir out; echo secret > owned; ln -s ../owned out/scene.log", batch, 1,
         "scene.zem: Cannot open out/scene.log (a symbolic link)\n" + ran + failed,
         pov_then + "; test -L out/scene.log", "secret\nscene.log\nscene.pov\n"},
        {"link at NAME.pov", "mkdir out; echo secret > owned; ln -s ../owned out/scene.pov", batch, 1,
         "scene.zem: Cannot open out/scene.pov (a symbolic link)\n" + failed, pov_then, "secret\nscene.pov\n"},
        {"link to nowhere", "mkdir out; ln -s ../made out/scene.log", batch, 1,
         "scene.zem: Cannot open out/scene.log (a symbolic link)\n" + ran + failed, "test -e made || echo absent",
         "absent\n"},
        {"hard link at NAME.log", "mkdir out; echo secret > owned; ln owned out/scene.log", batch, 1,
         "scene.zem: Cannot open out/scene.log (it has other hard links)\n" + ran + failed, pov_then,
         "secret\nscene.log\nscene.pov\n"},
        {"hard link at NAME.pov", "mkdir out; echo secret > owned; ln owned out/scene.pov", batch, 1,
         "scene.zem: Cannot open out/scene.pov (it has other hard links)\n" + failed, pov_then, "secret\nscene.pov\n"},
        {"FIFO at NAME.log", "mkdir out; mkfifo out/scene.log", "timeout 10 " + batch, 1,
         "scene.zem: Cannot open out/scene.log (not a regular file)\n" + ran + failed,
         "test -p out/scene.log && ls out", "scene.log\nscene.pov\n"},
        {"device at NAME.pov", "mkdir out; mknod out/scene.pov c 1 3", batch, 1,
         "scene.zem: Cannot open out/scene.pov (not a regular file)\n" + failed, "test -c out/scene.pov && ls out",
         "scene.pov\n"},
        {"folder at NAME.log", "mkdir -p out/scene.log", batch, 1,
         "scene.zem: Cannot open out/scene.log (Is a directory)\n" + ran + failed, "ls out", "scene.log\nscene.pov\n"},
        // Another file of the batch is where an output would go: it is read, never written.
        {"a trace that is an input", "mkdir out; cp scene.zem out/a.log; cp scene.zem a.zem",
         "\"$ZEM_RD\" --out-dir=out a.zem out/a.log", 1,
         "a.zem: Cannot open out/a.log (it is the input file out/a.log)\n" + in_batch("a.zem", versions) +
             in_batch("out/a.log", versions) + "1 files translated, 1 failed\n",
         "cmp out/a.log scene.zem && ls out", "a.log\na.log.log\na.log.pov\na.pov\n"},
        {"a scene file that is an input", "mkdir out; cp scene.zem out/a.pov; cp scene.zem a.zem",
         "\"$ZEM_RD\" --out-dir=out a.zem out/a.pov", 1,
         "a.zem: Cannot open out/a.pov (it is the input file out/a.pov)\n" + in_batch("out/a.pov", versions) +
             "1 files translated, 1 failed\n",
         "cmp out/a.pov scene.zem && ls out", "a.pov\na.pov.log\na.pov.pov\n"},
        {"a scene file that is standard output", "mkdir out", batch + " > out/scene.pov", 1,
         "scene.zem: Cannot open out/scene.pov (it is standard output)\n" + failed, "ls out; wc -c < out/scene.pov",
         "scene.pov\n0\n"},
    });
}

// Named outputs keep the rules of a shell's redirect, and no two outputs
// of a run, nor an output and standard output, share a file.
TEST(OutputSafety, NamedOutputsAreReachedAsARedirectReachesThem) {
    const std::string& scene = expected().scene;
    const std::string& trace = expected().trace;
    // Not as root, a file the user may not write is refused; as root, the
    // run is made as nobody, in a folder that nobody may write.
    const std::string as_user =
        "if [ \"$(id -u)\" = 0 ]; then as=(setpriv --reuid=65534 --regid=65534 --clear-groups); "
        "chmod 0777 .; chmod 0644 scene.zem; else as=(); fi; ";
    run_cases({
        {"trace at standard output", "", "\"$ZEM_RD\" --log=so.txt scene.zem > so.txt", 1,
         "Cannot open so.txt (it is standard output)\n" + versions, "cat so.txt", scene},
        {"trace at standard output, appended", "echo first > so.txt", "\"$ZEM_RD\" --log=so.txt scene.zem >> so.txt", 1,
         "Cannot open so.txt (it is standard output)\n" + versions, "cat so.txt", "first\n" + scene},
        {"trace at the scene file", "", "\"$ZEM_RD\" --log=x -o x scene.zem", 1,
         "Cannot open x (it is the scene file)\n" + versions, "cat x", scene},
        {"scene file at zem.log", "echo old > zem.log", "\"$ZEM_RD\" -o zem.log scene.zem", 1,
         "Cannot open zem.log (it is the scene file)\n" + versions, "cat zem.log", scene},
        {"scene file at standard output", "", "\"$ZEM_RD\" -o /dev/stdout scene.zem > s.pov", 0, versions,
         "cat s.pov; cmp zem.log <(printf %s \"$(cat zem.log)\") >/dev/null; ls",
         scene + "s.pov\nscene.zem\nzem.log\n"},
        {"scene file at a pipe", "", "\"$ZEM_RD\" -o /dev/stdout scene.zem | cat > s.pov", 0, versions, "cat s.pov",
         scene},
        {"scene file at a process", "", "\"$ZEM_RD\" -o >(cat > s.pov) scene.zem; wait $!", 0, versions, "cat s.pov",
         scene},
        {"trace at a pipe", "", "\"$ZEM_RD\" --log=/dev/stdout -o s.pov scene.zem | cat > t.log", 0, versions,
         "cat t.log; ls", trace + "s.pov\nscene.zem\nt.log\n"},
        {"read-only scene file", "echo old > ro.pov; chmod 0444 ro.pov",
         as_user + "\"${as[@]}\" \"$ZEM_RD\" -o ro.pov --no-log scene.zem", 1,
         "Cannot open ro.pov (Permission denied)\n", "cat ro.pov", "old\n"},
        {"setuid scene file", "echo old > s.pov; chmod 6755 s.pov", "\"$ZEM_RD\" -o s.pov scene.zem", 0, versions,
         "stat -c %a s.pov; cat s.pov", "755\n" + scene},
        // Both names of the file show the new text.
        {"scene file with another hard link", "echo old > h.pov; ln h.pov other.pov; stat -c %i h.pov > inode",
         "\"$ZEM_RD\" -o h.pov scene.zem", 0, versions,
         "cat other.pov; [ \"$(stat -c %i h.pov)\" = \"$(cat inode)\" ] && echo same", scene + "same\n"},
        {"trace with another hard link", "echo old > t.log; ln t.log other.log",
         "\"$ZEM_RD\" --log=t.log scene.zem > /dev/null", 0, versions, "cat other.log", trace},
        {"names as long as the system takes", "",
         "n=$(printf 'n%.0s' {1..251}); \"$ZEM_RD\" -o \"$n\" --log=\"$n.log\" scene.zem", 0, versions,
         "n=$(printf 'n%.0s' {1..251}); cat \"$n\" \"$n.log\"", scene + trace},
        {"NAMEs as long as the system takes", "cp scene.zem $(printf 'n%.0s' {1..250}).zem",
         "\"$ZEM_RD\" --out-dir=out $(printf 'n%.0s' {1..250}).zem", 0,
         in_batch(std::string(250, 'n') + ".zem", versions) + "1 files translated, 0 failed\n",
         "cat out/$(printf 'n%.0s' {1..250}).pov out/$(printf 'n%.0s' {1..250}).log", scene + trace},
    });
}

// -o FILE is on the disk before it replaces FILE, and the folder after:
// the system calls in the order strace sees them.
TEST(OutputSafety, SceneFileReachesTheDiskBeforeItReplacesItsTarget) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    if (run_script(dir, "command -v strace").status != 0) {
        if (zem_test::running_in_ci()) FAIL() << "strace is missing (tools/setup installs it)";
        GTEST_SKIP() << "strace is not installed";
    }
    const CliRun run = run_script(
        // LeakSanitizer cannot run under ptrace.
        dir,
        "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"; echo old > s.pov; strace -f -qq -e "
        "trace=fsync,rename,renameat,renameat2 -o calls.txt "
        "\"$ZEM_RD\" -o s.pov --no-log scene.zem; status=$?; cat calls.txt; exit $status");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& calls = run.out;
    const std::size_t first_sync = calls.find("fsync(");
    const std::size_t rename = calls.find("\"s.pov\")");
    ASSERT_NE(first_sync, std::string::npos) << calls;
    ASSERT_NE(rename, std::string::npos) << calls;
    EXPECT_LT(first_sync, rename) << calls;
    EXPECT_NE(calls.find("fsync(", rename), std::string::npos) << calls;
    EXPECT_TEXT(zem_test::read_file(dir.file("s.pov")), expected().scene);
}

// File names reach the terminal with their control bytes as blanks, so
// that a name can neither drive the terminal nor forge a line.
TEST(OutputSafety, FileNamesReachTheTerminalWithoutControlBytes) {
    run_cases({
        {"an escape sequence", "", "\"$ZEM_RD\" $'a\\e]0;owned\\a.zem'", 1,
         "Cannot open file a ]0;owned .zem (No such file or directory)\n", "ls", "scene.zem\n"},
        {"a line end in a batch", "", "\"$ZEM_RD\" --out-dir=o $'x\\nfake: 99 files translated.zem'", 1,
         "x fake: 99 files translated.zem: Cannot open file x fake: 99 files translated.zem (No such file or "
         "directory)\n0 files translated, 1 "
         "failed\n",
         "ls o | wc -l", "0\n"},
        {"two files of one NAME", "", "\"$ZEM_RD\" --out-dir=o $'a\\e[2J/s.zem' b/s.zem", 1,
         "Files a [2J/s.zem and b/s.zem both make o/s.pov\n", "test -e o || echo none", "none\n"},
        {"a scene file", "", "\"$ZEM_RD\" -o $'\\e[2J/x' scene.zem", 1,
         "Cannot open  [2J/x (No such file or directory)\n", "ls", "scene.zem\n"},
    });
}

// A scene text that would pass a file size limit (ulimit -f) fails as a
// full disk fails: the old files stay, nothing is left beside them, and a
// batch goes on to its count.
TEST(OutputSafety, FileSizeLimitIsAFailedWrite) {
    TempDir dir;
    const zem_bench::Scene mesh = zem_bench::mesh_scene(20000);  // a scene text of some MiB
    dir.write("a.zem", mesh.bytes);
    dir.write("b.zem", mesh.bytes);
    const CliRun one =
        run_script(dir, "echo old > a.pov; echo old > zem.log; (ulimit -f 1024; exec \"$ZEM_RD\" -o a.pov a.zem)");
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("!! Cannot write a.pov (File too large)\n"), std::string::npos) << one.err;
    EXPECT_NE(one.err.find("!! Cannot write zem.log (File too large): zem.log is left as it was\n"), std::string::npos)
        << one.err;
    const CliRun batch = run_script(
        dir, "mkdir out; echo old > out/a.log; (ulimit -f 1024; exec \"$ZEM_RD\" --out-dir=out a.zem b.zem)");
    EXPECT_EQ(batch.status, 1);
    for (const char* name : {"a", "b"}) {
        const std::string file = std::string(name) + ".zem: ";
        EXPECT_NE(batch.err.find(file + "!! Cannot write out/" + name + ".pov (File too large)\n"), std::string::npos)
            << batch.err;
    }
    EXPECT_TRUE(batch.err.ends_with("0 files translated, 2 failed\n")) << batch.err;
    const CliRun left = run_script(dir, "cat a.pov zem.log out/a.log; ls out");
    EXPECT_TEXT(left.out, "old\nold\nold\na.log\n");
}

// SIGINT, SIGTERM and SIGHUP end the run as they would, and take its
// temporary files with them, at any moment of the run.
TEST(OutputSafety, SignalsLeaveNoTemporaryFile) {
    TempDir dir;
    const std::vector<std::uint8_t> mesh = zem_bench::mesh_scene(200000).bytes;  // a trace of some 600 MB
    dir.write("mesh.zem", mesh);
    dir.write("other.zem", mesh);
    const struct {
        const char* signal;
        int number;
        const char* run;
        const char* moment;  // what `find` looks for before the signal comes
    } cases[] = {
        {"INT", 2, "-o old.pov mesh.zem", ""},
        {"TERM", 15, "-o old.pov mesh.zem", "-size +4000000c"},
        {"HUP", 1, "-o old.pov --no-log mesh.zem", ""},
        {"INT", 2, "--out-dir=out mesh.zem other.zem", ""},
        {"TERM", 15, "--out-dir=out mesh.zem other.zem", "-size +4000000c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " " + c.run + " " + c.moment);
        // The run in the background, and the signal once a temporary file
        // is there and has grown so far; a run that ended before the signal
        // came, on a machine busy enough, is started again. Job control on,
        // so that the background run does not ignore SIGINT.
        const CliRun run = run_script(
            dir, std::string("set -m\nfor attempt in 1 2 3 4 5 6 7 8; do\n") +
                     "rm -rf out zem.log; echo old > old.pov; \"$ZEM_RD\" " + c.run + " 2>/dev/null & pid=$!\n" +
                     "for i in $(seq 20000); do [ -n \"$(find . -name 'zem_rd-*.tmp' " + c.moment +
                     ")\" ] && break; sleep 0.001; done\n" + "kill -" + c.signal +
                     " $pid 2>/dev/null; wait $pid; status=$?; [ $status -ne 0 ] && break\ndone\n" +
                     "echo \"status $status\"; find . -name 'zem_rd-*.tmp' | wc -l; cat old.pov");
        EXPECT_TEXT(run.out, "status " + std::to_string(128 + c.number) + "\n0\nold\n");
    }
}

// A batch makes files on several threads at once: a signal at any moment
// takes every one of them, also those being created while it is handled.
TEST(OutputSafety, SignalsDuringABatchLeaveNoTemporaryFile) {
    TempDir dir;
    std::string names;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i) + ".zem";
        dir.write(name, scene_bytes());
        names += " " + name;
    }
    const CliRun run =
        run_script(dir,
                   "set -m\nleft=0\nfor attempt in $(seq 40); do\n"
                   "rm -rf out; \"$ZEM_RD\" --out-dir=out" +
                       names +
                       " 2>/dev/null & pid=$!\n"
                       "sleep 0.0$((attempt % 4 + 1)); kill -TERM $pid 2>/dev/null; wait $pid\n"
                       "left=$((left + $(find . -name 'zem_rd-*.tmp' | wc -l)))\ndone\necho \"left $left\"");
    EXPECT_TEXT(run.out, "left 0\n");
}

// A trace going to a file is locked for the run: a second run finds it in
// use, goes on without it and fails; the trace of the first is whole.
TEST(OutputSafety, TraceIsLockedForTheRun) {
    TempDir dir;
    dir.write("scene.zem", scene_bytes());
    std::filesystem::create_directory(dir.file("out"));
    for (const char* name : {"zem.log", "out/scene.log"}) {
        SCOPED_TRACE(name);
        dir.write(name, {'o', 'l', 'd', '\n'});
        const int held = open(dir.file(name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const bool batch = std::string_view(name) != "zem.log";
        const CliRun run = zem_test::run_zem_rd(dir, batch ? std::vector<std::string>{"--out-dir=out", "scene.zem"}
                                                           : std::vector<std::string>{"scene.zem"});
        close(held);
        EXPECT_EQ(run.status, 1);
        const std::string refusal = std::string("Cannot open ") + name + " (in use by another run)\n";
        EXPECT_TEXT(run.err, std::string(banner) +
                                 (batch ? in_batch("scene.zem", refusal + versions) + "0 files translated, 1 failed\n"
                                        : refusal + versions));
        EXPECT_TEXT(zem_test::read_file(dir.file(name)), "old\n");
        if (!batch) {
            EXPECT_TEXT(run.out, expected().scene);
        }
    }

    // Two real runs: the first holds its trace while it waits for a reader
    // of its scene text, and the second, meanwhile, is refused.
    const std::vector<std::uint8_t> mesh = zem_bench::mesh_scene(2000).bytes;  // more scene text than a pipe holds
    dir.write("mesh.zem", mesh);
    const CliRun both =
        run_script(dir,
                   "rm -f zem.log; mkfifo scene.fifo; exec 3<>scene.fifo\n"
                   "\"$ZEM_RD\" mesh.zem > scene.fifo 2>first.err & pid=$!\n"
                   "for i in $(seq 20000); do [ -n \"$(ls zem_rd-*.tmp 2>/dev/null)\" ] && break; sleep 0.001; done\n"
                   "\"$ZEM_RD\" scene.zem > /dev/null 2>second.err; echo \"second $?\"\n"
                   "cat scene.fifo > /dev/null & exec 3>&-; wait $pid; echo \"first $?\"\n"
                   "grep -c 'in use' second.err; grep -c 'in use' first.err");
    EXPECT_TEXT(both.out, "second 1\nfirst 0\n1\n0\n");
    EXPECT_TEXT(zem_test::read_file(dir.file("zem.log")), zem::translate_bytes(mesh).trace);
}

// A stream whose file section claims 256 MiB, with more behind it, is held
// once: no second copy of the bytes read.
TEST(OutputSafety, StreamIsHeldOnce) {
#ifdef ZEM_SANITIZED_THREADS
    GTEST_SKIP() << "ThreadSanitizer keeps shadow memory of its own for every byte held";
#endif
    TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(
            "/bin/bash", "bash", "-c",
            (std::string("(printf 'PP\\x00\\x00\\x00\\x10'; head -c 300M /dev/zero) | ") +
             zem_test::shell_quoted(ZEM_RD_PATH) + " --salvage --no-log - > /dev/null 2>&1; exit \"${PIPESTATUS[1]}\"")
                .c_str(),
            static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The largest peak of the processes of the pipeline: the program's.
    const long peak_mib = usage.ru_maxrss / 1024;
    EXPECT_GE(peak_mib, 250) << "the file section was not held";
    EXPECT_LT(peak_mib, 256 + 96) << "the bytes were copied";
}

}  // namespace
