#include "platform/HttpModule.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Failure.h"

namespace platform::http {
namespace {

constexpr char kModuleMissing[] = "Síťový modul libdrovix-http.so nelze načíst";

// The module beside the running program, opened once and checked through that one
// descriptor: a regular file of the program's owner (or root) that nobody else may
// write. The folder itself may be open to others; the checked descriptor is what loads.
void* LoadBesideProgram() {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return nullptr;
    std::string path(exe, size_t(n));
    path.resize(path.rfind('/') + 1);
    path += kModuleFile;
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

const ModuleApi* Load() {
    void* handle = LoadBesideProgram();
    // Elsewhere the library search path finds it (the build's tests carry theirs).
    if (!handle) handle = ::dlopen(kModuleFile, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    const ModuleApi* api = entry ? entry() : nullptr;
    return api && api->version == kModuleVersion ? api : nullptr;
}

}  // namespace

const ModuleApi& Module() {
    // Kept for the program's life: libcurl's threads may outlive any one transfer.
    static const ModuleApi* const api = Load();
    if (!api) throw Failure(kModuleMissing);
    return *api;
}

}  // namespace platform::http
