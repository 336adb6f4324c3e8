#include "platform/DrivePath.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <dirent.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/ProgramDir.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Windows matches names regardless of case. Names are bytes here: two UTF-8 names compare
// as text; where either is not UTF-8, ASCII letters match regardless of case and every
// other byte must be equal, so no two different names ever read as one.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    const QByteArrayView va(a.data(), qsizetype(a.size())), vb(b.data(), qsizetype(b.size()));
    const bool ascii = std::all_of(a.begin(), a.end(), [](char c) { return uint8_t(c) < 0x80; }) &&
                       std::all_of(b.begin(), b.end(), [](char c) { return uint8_t(c) < 0x80; });
    if (!ascii && va.isValidUtf8() && vb.isValidUtf8())
        return QString::fromUtf8(va).compare(QString::fromUtf8(vb), Qt::CaseInsensitive) == 0;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::atomic<long> g_listings{0};

// The entry of `dir` named `part` regardless of case; of several, the first in byte order,
// so the choice does not depend on the order the folder lists them in.
std::optional<std::string> ListIgnoringCase(const std::string& dir, const std::string& part) {
    ++g_listings;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        if (SameNameIgnoringCase(name, part) && (!found || name < *found)) found = std::string(name);
    }
    ::closedir(d);
    return found;
}

// What a listing found, kept while the folder stays the one listed, unchanged: a folder's
// modification time moves with every entry made, removed or renamed in it. A listing is
// kept only once the folder's last change is older than the coarsest time stamps file
// systems keep (two seconds), so a change in the same tick as the listing is never missed.
struct Listed {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    std::optional<std::string> found;
};
constexpr size_t kMaxListed = 64;

std::mutex g_listedMutex;
std::map<std::pair<std::string, std::string>, Listed>& ListedNames() {
    static std::map<std::pair<std::string, std::string>, Listed> listed;
    return listed;
}

std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& part) {
    struct stat before;
    if (::stat(dir.c_str(), &before) != 0) return std::nullopt;
    const auto key = std::make_pair(dir, part);
    {
        const std::lock_guard lock(g_listedMutex);
        const auto it = ListedNames().find(key);
        if (it != ListedNames().end() && it->second.dev == before.st_dev && it->second.ino == before.st_ino &&
            it->second.mtime.tv_sec == before.st_mtim.tv_sec && it->second.mtime.tv_nsec == before.st_mtim.tv_nsec)
            return it->second.found;
    }
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::optional<std::string> found = ListIgnoringCase(dir, part);
    if (now.tv_sec - before.st_mtim.tv_sec > 2) {
        const std::lock_guard lock(g_listedMutex);
        if (ListedNames().size() >= kMaxListed) ListedNames().clear();
        ListedNames()[key] = Listed{before.st_dev, before.st_ino, before.st_mtim, found};
    }
    return found;
}

}  // namespace

long DrivePathListingsForTesting() { return g_listings.load(); }

std::string ResolveDrivePath(const std::string& windowsPath) {
#ifdef _WIN32
    return windowsPath;
#else
    // Without the program's own folder there is nowhere the file could be: never the
    // current directory or the root.
    std::string dir = ProgramDir();
    if (dir.empty()) return {};
    std::vector<std::string> parts;
    std::string part;
    for (const char c : windowsPath + '\\') {
        if (c != '\\' && c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(std::move(part));
            part.clear();
        }
    }
    if (!parts.empty() && parts.front().size() == 2 && parts.front()[1] == ':')
        parts.front().pop_back();  // "C:" names the folder "C"
    for (const std::string& p : parts)
        if (p == "." || p == "..") return {};

    if (dir.back() != '/') dir += '/';
    // The files nearly always have the spelling asked for: one stat, and a folder is listed
    // only where that spelling is missing (a listing costs milliseconds in a large folder,
    // and the main window resolves its cursor at every pointer movement).
    std::string exact = dir;
    for (size_t i = 0; i < parts.size(); ++i) exact += (i ? "/" : "") + parts[i];
    if (parts.empty() || Exists(exact)) return exact;

    std::string path = dir;
    bool missing = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) path += '/';
        std::string name = parts[i];
        if (!missing && !Exists(path + name)) {
            if (auto match = FindIgnoringCase(path, name))
                name = std::move(*match);
            else
                missing = true;  // nothing further down can exist: keep the names as asked
        }
        path += name;
    }
    return path;
#endif
}

}  // namespace platform
