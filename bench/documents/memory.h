// The process's memory, for the benchmarks' figures.
#pragma once

#include <cstdio>
#include <sys/resource.h>

namespace tavolin::bench {

// The peak resident size so far, in MiB.
inline double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The resident size now, in MiB.
inline double CurrentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1 << 20);
}

} // namespace tavolin::bench
