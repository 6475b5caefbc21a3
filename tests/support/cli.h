// Runs the real zem_rd binary in a directory of its own, for end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zem_test {

// A scene of the smallest kind, for runs of the binary: a comment and two
// empty sections, and the versions and the modeller's name on standard
// error.
inline constexpr const char* small_scene = R"(
    chunk FILESECTION { word 0x0100
        chunk POVRAYSECTION { word 0x0200 string "Made by hand"
            chunk MATERIALSECTION { }
            chunk OBJECTSECTION { } }
        chunk MODELLERSECTION { word 0x0001 string "Moray" } })";

struct CliRun {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// CI sets CI in the environment; there a test that needs a tool which CI
// installs must not skip itself.
bool running_in_ci();

// A text quoted for the shell: it stays one word, whatever it holds.
std::string shell_quoted(const std::string& text);

// Runs a shell command with the directory as its current directory.
CliRun run_in(const TempDir& dir, const std::string& command);

// Runs `zem_rd ARGS...` in the directory, with the given variables set in
// its environment; every argument and value is quoted.
CliRun run_zem_rd(const TempDir& dir, const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& environment = {});

// Runs a bash script in the directory, with ZEM_RD naming the binary; its
// status is the script's, its output and errors what the script lets through.
CliRun run_script(const TempDir& dir, const std::string& script);

}  // namespace zem_test
