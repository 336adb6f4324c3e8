#include "platform/ProgramDir.h"

#include <unistd.h>
#include <vector>

namespace platform {
namespace {
std::string& Override() {
    static std::string dir;
    return dir;
}

// The running program file's absolute path, bytes as the kernel reports them; empty
// when it cannot be had whole.
std::string ModuleFileName() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            const std::string path(buf.data(), static_cast<size_t>(n));
            return path.front() == '/' ? path : std::string();
        }
        if (buf.size() >= (size_t(1) << 20)) return {};
        buf.resize(buf.size() * 2);  // cut short: ask again with room to spare
    }
}
}  // namespace

std::string ProgramDir() {
    if (!Override().empty()) return Override();
    // The directory part keeps its trailing separator: cut off what follows the last one.
    const std::string path = ModuleFileName();
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void SetProgramDirForTesting(const std::string& dirWithSeparator) { Override() = dirWithSeparator; }

}  // namespace platform
