#include "platform/ProgramDir.h"

#include <climits>
#include <unistd.h>

namespace platform {
namespace {
std::string& Override() {
    static std::string dir;
    return dir;
}

std::string ModuleFileName() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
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
