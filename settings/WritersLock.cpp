#include "settings/WritersLock.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <thread>

namespace settings {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMembers = 3;
// Names looked at for the three members; a folder with more strewn files than this
// is one no save can trust.
constexpr int kNames = 16;
// Writers hold the lock for one small file write, so only a stuck holder of a majority
// makes a save wait this long; it then gives up with the usual error.
constexpr auto kWriteLockWait = 5s;
// A writer without a majority waits on one busy member at most this long before it
// looks at all three again (that member may be held by somebody who never lets go).
constexpr auto kWaitSlice = 20ms;

// The fallback: try, and try again with growing pauses.
bool PollLock(int fd, Clock::time_point deadline) {
    auto pause = 100us;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, 2ms);
    }
}

extern "C" void EndWait(int) {}

// A signal of the store's own that ends a waiting flock(). Its handler stays for the
// whole run, so a signal that comes late does no harm.
int WakeUpSignal() {
    static const int signal = [] {
        const int s = SIGRTMIN + 5;
        struct sigaction action {};
        action.sa_handler = EndWait;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // without SA_RESTART, so that the wait ends
        return ::sigaction(s, &action, nullptr) == 0 ? s : -1;
    }();
    return signal;
}

timespec ToTimespec(std::chrono::nanoseconds t) {
    return {static_cast<time_t>(t.count() / 1000000000), static_cast<long>(t.count() % 1000000000)};
}

// Waits in the kernel rather than polling, so a waiter gets the file as soon as it is
// free. A timer aimed at this thread ends the wait at the deadline (and every 10 ms
// after, should the first signal come just before the wait starts).
bool Lock(int fd, std::chrono::milliseconds wait) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto deadline = Clock::now() + wait;
    const int signal = WakeUpSignal();
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
    event._sigev_un._tid = ::gettid();  // glibc 2.36 names no field for it
    timer_t timer {};
    if (signal < 0 || ::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return PollLock(fd, deadline);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    const itimerspec when{ToTimespec(10ms), ToTimespec(wait)};
    bool locked = false;
    if (::timer_settime(timer, 0, &when, nullptr) == 0) {
        for (;;) {
            if (::flock(fd, LOCK_EX) == 0) {
                locked = true;
                break;
            }
            if (errno != EINTR || Clock::now() >= deadline) break;
        }
    } else {
        locked = PollLock(fd, deadline);
    }
    ::timer_delete(timer);
    return locked;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Newer(const struct stat& a, const struct stat& b) {
    return a.st_ctim.tv_sec != b.st_ctim.tv_sec ? a.st_ctim.tv_sec > b.st_ctim.tv_sec
                                                : a.st_ctim.tv_nsec > b.st_ctim.tv_nsec;
}

enum class Outcome { Ours, Busy, Unusable, Error };

struct Attempt {
    Outcome outcome;
    WritersLock::Member member;  // its fd: ours when Ours, a busy one to wait on when Busy
};

class Members {
public:
    Members(int folder, const std::string& fileName, const struct stat& folderStat)
        : folder_(folder), fileName_(fileName), folderGid_(folderStat.st_gid),
          mode_(S_IWUSR | (folderStat.st_mode & (S_IWGRP | S_IWOTH))),
          needsGroup_((mode_ & S_IWGRP) && !(mode_ & S_IWOTH)) {}

    // A file as writers make it: regular, writable by exactly the writers the folder
    // admits and by nobody else, readable by none of them.
    bool AsWritersMakeIt(const struct stat& st) const {
        return S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode_ && (!needsGroup_ || st.st_gid == folderGid_);
    }

    Attempt Try(const std::string& name) const {
        for (int attempt = 0; attempt < 8; ++attempt) {
            WritersLock::Member m{name, Fd(), {}};
            if (::fstatat(folder_, name.c_str(), &m.st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return {Outcome::Unusable, {}};
                const Outcome made = Create(m);
                if (made != Outcome::Busy) return {made, std::move(m)};
                continue;  // somebody made it meanwhile: look at theirs
            }
            if (!AsWritersMakeIt(m.st)) return {Outcome::Unusable, {}};
            m.fd.Reset(::openat(folder_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat opened {};
            if (!m.fd.valid()) {
                if (errno == ENOENT) continue;
                return {Outcome::Busy, {}};  // one of ours we may not open (root's, say)
            }
            if (::fstat(m.fd.get(), &opened) != 0 || !SameFile(opened, m.st)) continue;
            if (::flock(m.fd.get(), LOCK_EX | LOCK_NB) != 0)
                return errno == EWOULDBLOCK ? Attempt{Outcome::Busy, std::move(m)} : Attempt{Outcome::Unusable, {}};
            // Its holder may have removed it just before letting go; then it is no member.
            struct stat named {};
            if (::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, m.st))
                return {Outcome::Ours, std::move(m)};
        }
        return {Outcome::Busy, {}};
    }

private:
    // A new member appears whole: made under a name of its own, given its mode and
    // group and locked, then moved to the member's name only if that is still free.
    // Busy when the name was taken meanwhile.
    Outcome Create(WritersLock::Member& m) const {
        const std::string temp = "." + fileName_ + ".lock-" + RandomSuffix();
        Fd fd(::openat(folder_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0200));
        if (!fd.valid()) return errno == EEXIST ? Outcome::Busy : Outcome::Error;
        const bool ready = (!needsGroup_ || ::fchown(fd.get(), static_cast<uid_t>(-1), folderGid_) == 0) &&
                           ::fchmod(fd.get(), mode_) == 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
                           ::fstat(fd.get(), &m.st) == 0;
        int placed = ready ? ::renameat2(folder_, temp.c_str(), folder_, m.name.c_str(), RENAME_NOREPLACE) : -1;
        if (ready && placed != 0 && (errno == EINVAL || errno == ENOSYS))  // no such rename here: a link will do
            placed = ::linkat(folder_, temp.c_str(), folder_, m.name.c_str(), 0);
        const int error = errno;
        if (placed != 0 || ::faccessat(folder_, temp.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            ::unlinkat(folder_, temp.c_str(), 0);
        if (placed != 0) return ready && error == EEXIST ? Outcome::Busy : Outcome::Error;
        m.fd = std::move(fd);
        return Outcome::Ours;
    }

    int folder_;
    std::string fileName_;
    gid_t folderGid_;
    mode_t mode_;
    bool needsGroup_;
};

// Removed while still held, so that nobody who locks one after this writer is done finds
// it still in place; another user's file in a sticky folder stays, free to lock.
void Release(int folder, std::vector<WritersLock::Member>& held) {
    for (const auto& m : held) {
        struct stat named {};
        if (::fstatat(folder, m.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, m.st))
            ::unlinkat(folder, m.name.c_str(), 0);
    }
    held.clear();
}

}  // namespace

std::string WritersLock::NameOf(const std::string& fileName, int i) {
    return "." + fileName + ".lock" + (i == 0 ? std::string() : std::to_string(i + 1));
}

WritersLock::WritersLock(int folder, const std::string& fileName, const struct stat& folderStat) : folder_(folder) {
    const Members candidates(folder, fileName, folderStat);
    const auto deadline = Clock::now() + kWriteLockWait;
    for (;;) {
        std::vector<Member> mine;
        Member busy;  // the newest one held by somebody else: a file left long ago is no saver's
        int members = 0;
        for (int i = 0; i < kNames && members < kMembers; ++i) {
            Attempt a = candidates.Try(NameOf(fileName, i));
            if (a.outcome == Outcome::Error) {
                Release(folder, mine);
                return;
            }
            if (a.outcome == Outcome::Unusable) continue;
            ++members;
            if (a.outcome == Outcome::Ours)
                mine.push_back(std::move(a.member));
            else if (a.member.fd.valid() && (!busy.fd.valid() || Newer(a.member.st, busy.st)))
                busy = std::move(a.member);
        }
        if (members > 0 && 2 * static_cast<int>(mine.size()) > members) {
            members_ = std::move(mine);
            return;
        }
        Release(folder, mine);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (members == 0 || left.count() <= 0) return;
        if (busy.fd.valid())
            (void)Lock(busy.fd.get(), std::min<std::chrono::milliseconds>(left, kWaitSlice));
        else
            std::this_thread::sleep_for(1ms);
    }
}

WritersLock::~WritersLock() { Release(folder_, members_); }

}  // namespace settings
