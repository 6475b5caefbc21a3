// Runs the real zem_rd binary in a directory of its own, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace zem_test {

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

// Runs `zem_rd ARGS...` with the directory as its current directory; the
// shell quotes every argument.
CliRun run_zem_rd(const TempDir& dir, const std::vector<std::string>& args);

// Runs a bash script in the directory, with ZEM_RD naming the binary; its
// status is the script's, its output and errors what the script lets through.
CliRun run_script(const TempDir& dir, const std::string& script);

}  // namespace zem_test
