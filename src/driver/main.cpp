#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>

#if __has_include(<fcntl.h>) && __has_include(<unistd.h>)
#include <fcntl.h>
#include <unistd.h>
#define ZEM_HAS_POSIX_FILES 1
#endif

#include "driver/driver.h"
#include "driver/output_files.h"

namespace {

// A standard stream that was closed before the program started would hand
// its number to the next file opened: zem.log would take the place of
// standard output and receive the scene text too. Each such stream is held
// on /dev/null instead, standard output and error read-only, so that every
// write to them fails and the run reports it.
void hold_closed_standard_streams() {
#ifdef ZEM_HAS_POSIX_FILES
    for (int stream = 0; stream <= 2; ++stream) {
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) open("/dev/null", stream == 0 ? O_WRONLY : O_RDONLY);
    }
#endif
}

}  // namespace

int main(int argc, char** argv) {
    hold_closed_standard_streams();
#ifdef SIGPIPE
    // A reader of standard output that goes away early shows as a failed
    // write, which ends the run quietly once zem.log is complete.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    // A file size limit (ulimit -f) is a write that fails, "File too
    // large", with the rules of every failed write, not the end of the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // An interrupted run leaves no temporary file behind.
    zem::remove_temporary_files_on_signals();
    try {
        return zem::run_zem_rd(argc, argv);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the translation, which tells its own: the
        // run has ended in order as the exception left it.
        std::fwrite(zem::out_of_memory_message.data(), 1, zem::out_of_memory_message.size(), stderr);
        return 1;
    }
}
