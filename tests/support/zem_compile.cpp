// zem_compile DESCRIPTION OUTPUT: writes the ZEM bytes of a description.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "support/zem_text.h"

// Exits with 2 for wrong usage, 1 for an unreadable input, a malformed description or a failed
// write, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zem_compile DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string description{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The buffer iterators leave the stream's state alone, so an empty input passes and a failed
    // open is caught.
    if (!in) {
        std::fprintf(stderr, "zem_compile: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        // Compiled before the output is opened, so that a malformed description leaves an existing
        // output file untouched.
        const std::vector<std::uint8_t> bytes = zem_test::zem_bytes(description);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so a write that fails only then still shows in the test below.
        out.close();
        if (!out) {
            std::fprintf(stderr, "zem_compile: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
