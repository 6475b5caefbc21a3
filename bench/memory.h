// The memory of the process that runs a comparison of writers: what it holds
// now and the most it has held, in MiB, for the writer's own cost.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

// The resident memory now.
inline double resident_mib() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The most resident memory the process has held.
inline double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}
