/*
 * Commands go through the shell in a temporary directory, and their status and output come back as
 * one record. The runners of the binary and of a script both build a command line and hand it to
 * run_in, which sends the two streams to files there, reads them back and removes them.
 */
#include "support/cli.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/text_compare.h"

namespace zem_test {

bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0';
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zem_rd_test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

CliRun run_in(const TempDir& dir, const std::string& command) {
    const std::string out = dir.path() + "/.stdout";
    const std::string err = dir.path() + "/.stderr";
    // Appended piece by piece: g++ 12 misreads a chain of string sums here
    // as an overlapping copy (-Wrestrict).
    std::string line = "cd ";
    // The braces put the whole command under the redirections, and && keeps it from running when
    // cd fails.
    line.append(shell_quoted(dir.path())).append(" && { ").append(command).append("; }");
    line.append(" >").append(shell_quoted(out)).append(" 2>").append(shell_quoted(err));
    const int status = std::system(line.c_str());
    CliRun run;
    // -1 stands for a shell that did not exit normally, so it has no exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

CliRun run_zem_rd(const TempDir& dir, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& environment) {
    std::string command;
    // Names stay unquoted: the shell does not take a quoted name for an assignment.
    for (const auto& [name, value] : environment)
        command.append(name).append("=").append(shell_quoted(value)).append(" ");
    command.append(shell_quoted(ZEM_RD_PATH));
    for (const std::string& arg : args) command.append(" ").append(shell_quoted(arg));
    return run_in(dir, command);
}

CliRun run_script(const TempDir& dir, const std::string& script) {
    {
        // The block closes the stream, and so writes the script out, before bash reads it.
        std::ofstream out(dir.file(".script"));
        out << "set -u\nZEM_RD=" << shell_quoted(ZEM_RD_PATH) << "\n" << script << "\n";
    }
    CliRun run = run_in(dir, "bash .script");
    std::filesystem::remove(dir.file(".script"));
    return run;
}

}  // namespace zem_test
