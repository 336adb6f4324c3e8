#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// The folder itself may be open to others: the checked descriptor is what loads.
void* LoadBesideProgram(const char* file) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return nullptr;
    std::string path(exe, size_t(n));
    path.resize(path.rfind('/') + 1);
    path += file;
    struct stat program {};
    if (::stat("/proc/self/exe", &program) != 0) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    void* handle = nullptr;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == program.st_uid || st.st_uid == 0) &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        handle = ::dlopen(self.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ::close(fd);
    return handle;
}

}  // namespace

void* LoadProgramModule(const char* file) {
    if (void* handle = LoadBesideProgram(file)) return handle;
    // The build's tests and benchmarks carry the build folder in their search path.
    return ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace platform
