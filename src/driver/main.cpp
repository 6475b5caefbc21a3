#include <csignal>

#include "driver/driver.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader of standard output that goes away early shows as a failed
    // write, which ends the run quietly once zem.log is complete.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return zem::run_zem_rd(argc, argv);
}
