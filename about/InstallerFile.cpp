#include "about/InstallerFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "about/UpdateCheck.h"
#include "platform/Failure.h"
#include "platform/WriteAll.h"

namespace about {
namespace {

constexpr char kTempSuffixChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffixLength = 6;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool Absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string HomeDir() {
    std::string home = Env("HOME");
    if (Absolute(home)) return home;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && Absolute(pw->pw_dir))
        return pw->pw_dir;
    return {};
}

// "drovix-update" in parent, created 0700 when missing, checked as described.
int OpenOwnSubdir(const std::string& parent, bool createParent) {
    if (!Absolute(parent)) return -1;
    if (createParent) ::mkdir(parent.c_str(), 0700);  // ~/.cache may not exist yet
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return -1;
    ::mkdirat(parentFd, kPrivateDirName, 0700);
    const int fd = ::openat(parentFd, kPrivateDirName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(parentFd);
    if (fd < 0) return -1;
    struct stat st {};
    struct statvfs vfs {};
    bool usable = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                  ::fstatvfs(fd, &vfs) == 0 && !(vfs.f_flag & ST_NOEXEC);
    // Ours but open to others (made so by hand): closed again before it is used.
    if (usable && (st.st_mode & 077) != 0) usable = ::fchmod(fd, 0700) == 0;
    if (!usable) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string RandomSuffix() {
    static std::random_device device;
    std::string s;
    for (std::size_t i = 0; i < kTempSuffixLength; ++i)
        s += kTempSuffixChars[device() % (sizeof kTempSuffixChars - 1)];
    return s;
}

// A new file in dirFd named prefix + six random characters, never an existing one.
int CreateUnique(int dirFd, const std::string& prefix, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + RandomSuffix();
        const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool IsTempName(const char* name) {
    const std::string prefix = std::string(kInstallerName) + ".";
    const std::size_t len = std::strlen(name);
    if (len != prefix.size() + kTempSuffixLength || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    for (const char* c = name + prefix.size(); *c; ++c)
        if (!std::strchr(kTempSuffixChars, *c)) return false;
    return true;
}

// Removes the temporary files this user owns in dirFd.
void RemoveOwnTempFiles(int dirFd) {
    const int listFd = ::dup(dirFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        if (!IsTempName(e->d_name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) ::unlinkat(dirFd, name.c_str(), 0);
}

bool CopyFrom(int from, int to) {
    std::vector<char> buf(64 * 1024);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!platform::WriteAll(to, buf.data(), static_cast<std::size_t>(n))) return false;
        at += n;
    }
}

}  // namespace

int OpenPrivateDownloadDir() {
    if (const int fd = OpenOwnSubdir(Env("XDG_RUNTIME_DIR"), false); fd >= 0) return fd;
    std::string cache = Env("XDG_CACHE_HOME");
    if (!Absolute(cache)) {
        const std::string home = HomeDir();
        if (home.empty()) return -1;
        cache = home + "/.cache";
    }
    return OpenOwnSubdir(cache, true);
}

InstallerFile::InstallerFile() {
    const int dirFd = OpenPrivateDownloadDir();
    if (dirFd < 0) throw Failure("No Private Download Directory");
    // Leftovers of a download cut short by a crash (only where files need a name).
    RemoveOwnTempFiles(dirFd);
    writeFd_ = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
    if (writeFd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No nameless files on this file system: a name for an instant, in a directory
        // only this user can enter.
        std::string name;
        writeFd_ = CreateUnique(dirFd, std::string(kInstallerName) + ".", 0700, name);
        if (writeFd_ >= 0) ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::close(dirFd);
    if (writeFd_ < 0) throw Failure("Cannot create file");
}

InstallerFile::~InstallerFile() {
    if (writeFd_ >= 0) ::close(writeFd_);
    if (readFd_ >= 0) ::close(readFd_);
}

void InstallerFile::Seal() {
    if (writeFd_ < 0) throw Failure("Cannot write file");
    if (::fchmod(writeFd_, 0700) != 0) throw Failure("Cannot write file");
    // A new, read-only open of the same file, then the writer goes: a file open for
    // writing can neither be trusted to stay as verified nor be executed.
    const std::string self = "/proc/self/fd/" + std::to_string(writeFd_);
    readFd_ = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (readFd_ < 0) throw Failure("Cannot read file");
    struct stat w {}, r {};
    if (::fstat(writeFd_, &w) != 0 || ::fstat(readFd_, &r) != 0 || w.st_dev != r.st_dev || w.st_ino != r.st_ino)
        throw Failure("Cannot read file");
    ::close(writeFd_);
    writeFd_ = -1;
}

bool LeaveCopyBesideProgram(int readFd, const std::string& programDir) {
    if (programDir.empty()) return false;
    const int dirFd = ::open(programDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    std::string name;
    const int fd = CreateUnique(dirFd, std::string(kInstallerName) + ".", 0600, name);
    bool ok = fd >= 0;
    if (ok) {
        // 0644 whatever the umask: nobody else may write it, and since anyone who may write
        // the folder can put another file at its name, it does not invite being run.
        ok = CopyFrom(readFd, fd) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::renameat(dirFd, name.c_str(), dirFd, kInstallerName) == 0;
        if (!ok) ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::close(dirFd);
    return ok;
}

void RemoveStaleCopies(const std::string& programDir) {
    if (programDir.empty()) return;
    const int dirFd = ::open(programDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    RemoveOwnTempFiles(dirFd);
    ::close(dirFd);
}

}  // namespace about
