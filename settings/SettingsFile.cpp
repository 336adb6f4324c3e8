#include "settings/SettingsFile.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/WriteAll.h"
#include "settings/FileHandles.h"
#include "settings/WritersLock.h"

namespace settings {
namespace {

using namespace std::chrono_literals;

// Readers and a writer that rewrites the file in place wait this long for each other's
// record lock on the file, then go on: either may be held by a mere reader, who must
// not be able to stall a save, nor a save the player at the end of a track.
constexpr auto kFileLockWait = 200ms;

// A record lock on the settings file itself, of the open file description (not the
// process), tried again with growing pauses until `wait` has passed.
bool LockRecord(int fd, short type, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = 50us;
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, 2ms);
    }
}

enum class State { Missing, Regular, Unusable };

struct Existing {
    State state = State::Unusable;
    std::string bytes;
    struct stat st {};
};

// Looks at the name without following a link and opens only a regular file, so a FIFO
// or a device is never opened and a link never read through.
Existing ReadRegular(int folder, const char* name, bool shareWithWriter) {
    Existing e;
    Fd fd;
    // A reader takes no part in the writers' lock, so a save may replace the file between
    // the look and the open: the new file is then looked at in turn.
    for (int attempt = 0;; ++attempt) {
        if (::fstatat(folder, name, &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) e.state = State::Missing;
            return e;
        }
        if (!S_ISREG(e.st.st_mode) || e.st.st_size > static_cast<off_t>(kMaxFileBytes)) return e;
        fd.Reset(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        const bool same = fd.valid() && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
                          opened.st_dev == e.st.st_dev && opened.st_ino == e.st.st_ino;
        if (same) {
            e.st = opened;
            break;
        }
        if (attempt == 16 || (!fd.valid() && errno != ENOENT && errno != ELOOP)) return e;
    }
    // A save that must rewrite the file in place holds a write lock while it does.
    if (shareWithWriter) (void)LockRecord(fd.get(), F_RDLCK, kFileLockWait);
    // One byte more than the limit tells a file that grew since fstat.
    e.bytes.resize(kMaxFileBytes + 1);
    std::size_t have = 0;
    while (have < e.bytes.size()) {
        const ssize_t n = ::read(fd.get(), e.bytes.data() + have, e.bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return e;
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > kMaxFileBytes) return e;
    e.bytes.resize(have);
    e.state = State::Regular;
    return e;
}

int OpenFolder(const std::string& folder, int extraFlags) {
    // An unknown program folder is no folder: never the root or the current directory.
    if (folder.empty()) return -1;
    return ::open(folder.c_str(), O_DIRECTORY | O_NOCTTY | O_CLOEXEC | extraFlags);
}

// The file rewritten where it stands, for when it may not be replaced (another user's
// file in a sticky folder). A full disk must not cost the old text: the room the new
// text needs is reserved first, the part past the old end is written next, and only
// then are the old bytes overwritten, in blocks the file already has. Any failure puts
// the old bytes back and cuts the file to its old length.
bool RewriteInPlace(int folder, const char* name, const Existing& old, const std::string& bytes) {
    Fd fd(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != old.st.st_dev ||
        st.st_ino != old.st.st_ino || st.st_size != static_cast<off_t>(old.bytes.size()))
        return false;
    (void)LockRecord(fd.get(), F_WRLCK, kFileLockWait);  // readers see the old text or the new
    const std::size_t oldSize = old.bytes.size(), newSize = bytes.size();
    const std::size_t most = std::max(oldSize, newSize);
    if (most > 0 && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(most)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    auto pwriteAll = [&](const char* data, std::size_t n, off_t at) {
        while (n > 0) {
            const ssize_t w = ::pwrite(fd.get(), data, n, at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
            at += w;
        }
        return true;
    };
    auto restore = [&] {
        (void)pwriteAll(old.bytes.data(), oldSize, 0);
        (void)::ftruncate(fd.get(), static_cast<off_t>(oldSize));
        (void)::fsync(fd.get());
        return false;
    };
    if (newSize > oldSize &&
        !pwriteAll(bytes.data() + oldSize, newSize - oldSize, static_cast<off_t>(oldSize)))
        return restore();
    if (!pwriteAll(bytes.data(), std::min(oldSize, newSize), 0)) return restore();
    if (newSize < oldSize && ::ftruncate(fd.get(), static_cast<off_t>(newSize)) != 0) return restore();
    return ::fsync(fd.get()) == 0 && fd.Close();
}

// Whether the folder forbids replacing the file: a sticky folder lets only the file's
// owner, the folder's owner and root rename over it.
bool MayNotReplace(const struct stat& folder, const Existing& old) {
    const uid_t me = ::geteuid();
    return old.state == State::Regular && (folder.st_mode & S_ISVTX) && me != 0 && old.st.st_uid != me &&
           folder.st_uid != me;
}

// The new file's owner group and mode. A rewrite keeps those of the file it replaces;
// root keeps its owner too, so that saving as root does not take the file from its user.
bool TakeOver(int fd, const Existing& old, mode_t folderMode) {
    if (old.state != State::Regular) return ::fchmod(fd, 0600 | (folderMode & 0066)) == 0;
    const mode_t mode = old.st.st_mode & 0777;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    const uid_t owner = ::geteuid() == 0 ? old.st.st_uid : static_cast<uid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) && owner != now.st_uid) || old.st.st_gid != now.st_gid) {
        if (::fchown(fd, owner, old.st.st_gid) != 0) {
            // A user outside the file's group cannot hand it on. That costs nothing when
            // the group may do no more than everybody else; otherwise the group's users
            // would lose the file, so it is not replaced.
            const mode_t group = (mode >> 3) & 7, others = mode & 7;
            if ((group & ~others) != 0) return false;
        }
    }
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& folder, const std::string& name) {
    Fd dir(OpenFolder(folder, O_RDONLY));
    // A folder the user may search but not list can still be read from.
    if (!dir.valid() && errno == EACCES) dir.Reset(OpenFolder(folder, O_PATH));
    if (!dir.valid()) return std::nullopt;
    // No lock but the file's own record lock: a replaced file is whole at every moment.
    Existing e = ReadRegular(dir.get(), name.c_str(), true);
    if (e.state != State::Regular) return std::nullopt;
    return std::move(e.bytes);
}

bool UpdateFile(const std::string& folder, const std::string& name,
                const std::function<std::optional<std::string>(const std::string&)>& change) {
    Fd dir(OpenFolder(folder, O_RDONLY));
    struct stat folderStat {};
    if (!dir.valid() || ::fstat(dir.get(), &folderStat) != 0) return false;
    const WritersLock lock(dir.get(), name, folderStat);
    if (!lock.held()) return false;

    const Existing old = ReadRegular(dir.get(), name.c_str(), false);
    if (old.state == State::Unusable) return false;
    // A file its owner made read-only is not replaced behind their back.
    if (old.state == State::Regular &&
        ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const std::optional<std::string> bytes = change(old.bytes);
    if (!bytes || bytes->size() > kMaxFileBytes) return false;
    if (MayNotReplace(folderStat, old)) return RewriteInPlace(dir.get(), name.c_str(), old, *bytes);

    std::string temp;
    Fd out;
    for (int attempt = 0; attempt < 16 && !out.valid(); ++attempt) {
        temp = "." + name + "." + RandomSuffix();
        out.Reset(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           0600));
        if (!out.valid() && errno != EEXIST) return false;
    }
    if (!out.valid()) return false;
    struct RemoveUnlessRenamed {
        int dir;
        const std::string& temp;
        bool renamed = false;
        ~RemoveUnlessRenamed() {
            if (!renamed) ::unlinkat(dir, temp.c_str(), 0);
        }
    } guard{dir.get(), temp};

    // Every step is checked before the rename: until then the old file is untouched.
    if (!platform::WriteAll(out.get(), bytes->data(), bytes->size()) || !TakeOver(out.get(), old, folderStat.st_mode) ||
        ::fsync(out.get()) != 0 || !out.Close())
        return false;
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
        // Refused where the folder's rules were not foreseen: rewrite in place after all.
        return (errno == EPERM || errno == EACCES) && old.state == State::Regular &&
               RewriteInPlace(dir.get(), name.c_str(), old, *bytes);
    }
    guard.renamed = true;
    // Makes the rename itself durable. The new file is already whole and in place, so a
    // folder that cannot be synced (some file systems do not support it) is no failure.
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != EROFS) return false;
    return true;
}

}  // namespace settings
