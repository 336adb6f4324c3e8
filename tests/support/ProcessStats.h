#pragma once
// What this process holds now, read from /proc (resident memory, threads, descriptors), and
// what it has used so far (CPU time, wake-ups).
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace processstats {

inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Entries of a /proc folder, "." and ".." left out.
inline int EntryCount(const char* dir) {
    int n = 0;
    if (DIR* d = ::opendir(dir)) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}
inline int ThreadCount() { return EntryCount("/proc/self/task"); }
inline int DescriptorCount() { return EntryCount("/proc/self/fd"); }

inline double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Every time one of the process's threads went to sleep and was woken, or was put off
// the processor; threads that have ended still count.
inline double Wakeups() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_nvcsw) + double(ru.ru_nivcsw);
}

}  // namespace processstats
