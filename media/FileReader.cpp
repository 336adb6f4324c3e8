/*
 * Answers reads and size questions about one descriptor on a thread that the first question
 * starts. Ask queues a Request, wakes Serve and waits until it is done, cancelled or stopped;
 * Serve takes requests in order, reads without the lock and marks them done under it. Both sides
 * share the Request, so a read under way can still write into one its asker gave up. A
 * process-wide count of threads serves WaitForAll.
 */
#include "media/FileReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace media {

namespace {

// A thread put to sleep and woken costs some 100 us, and a sniff asks some fifty questions
// in a row, a preroll hundreds: while questions follow its answers this closely, the reader
// looks this long for the next before it sleeps, and an asker that finds it awake this long
// for its answer. Playback asks every few tens of milliseconds: both sleep between, as ever.
constexpr auto kAskerSpin = std::chrono::microseconds(60);
constexpr auto kReaderSpin = std::chrono::microseconds(40);
// A question 200 us after the last answer belongs to a burst; one after 20 ms lets the reader
// sleep.
constexpr auto kBurstGap = std::chrono::microseconds(500);

// Callers ignore the result and look again under the lock: spinning only saves a sleep, it decides
// nothing.
template <class Ready>
bool SpinUntil(std::chrono::microseconds spin, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + spin;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return true;
}

// Ask takes this while holding a reader's mutex_, so mutex_ must not be taken while this one is
// held.
std::mutex runningMutex;
std::condition_variable runningCv;
int running = 0;

}  // namespace

std::shared_ptr<FileReader> FileReader::Make(int fd) { return std::shared_ptr<FileReader>(new FileReader(fd)); }

FileReader::~FileReader() {
    // Still open only if no thread was ever started; Serve closes it otherwise and leaves -1.
    if (fd_ >= 0) ::close(fd_);
}

int FileReader::Running() {
    std::lock_guard lock(runningMutex);
    return running;
}

void FileReader::WaitForAll() {
    std::unique_lock lock(runningMutex);
    runningCv.wait(lock, [] { return running == 0; });
}

std::shared_ptr<FileReader::Request> FileReader::Ask(std::shared_ptr<Request> r, const std::atomic<bool>* stop) {
    std::unique_lock lock(mutex_);
    if (cancelled_ || closing_) return nullptr;
    r->askedAt = std::chrono::steady_clock::now();
    queue_.push_back(r);
    queued_.store(queue_.size(), std::memory_order_release);
    if (!started_) {
        started_ = true;
        {
            // Counted before the thread exists, so WaitForAll cannot miss one that is just
            // starting.
            std::lock_guard count(runningMutex);
            ++running;
        }
        // The thread keeps the reader (and so the descriptor) until its last read returns.
        std::thread([self = shared_from_this()] { self->Serve(); }).detach();
    }
    // Askers and the reader share one condition variable; waking a single waiter could pick
    // another asker.
    cv_.notify_all();
    if (readerAwake_.load(std::memory_order_acquire)) {
        lock.unlock();
        SpinUntil(kAskerSpin, [&] { return r->answered.load(std::memory_order_acquire) || (stop && stop->load()); });
        lock.lock();
    }
    cv_.wait(lock, [&] { return r->done || cancelled_ || (stop && stop->load()); });
    if (r->done) return r;
    // Serve skips the request if it has not begun it.
    r->abandoned = true;
    return nullptr;
}

std::size_t FileReader::ReadAt(std::uint64_t offset, char* buf, std::size_t n, const std::atomic<bool>* stop) {
    if (n == 0) return 0;
    auto r = std::make_shared<Request>();
    r->offset = offset;
    r->n = n;
    r = Ask(std::move(r), stop);
    if (!r) return 0;
    // The asker copies, not the reader's thread: after giving up, `buf` may be gone while the read
    // still runs.
    std::memcpy(buf, r->data.data(), r->data.size());
    return r->data.size();
}

std::optional<std::uint64_t> FileReader::Size(const std::atomic<bool>* stop) {
    auto r = std::make_shared<Request>();
    r->size = true;
    r = Ask(std::move(r), stop);
    if (!r) return std::nullopt;
    return r->answer;
}

void FileReader::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    cv_.notify_all();
}

// Taking the lock, if only for a moment, keeps the notify from falling between a waiter's look at
// `stop` and its sleep, where it would be lost.
void FileReader::Wake() {
    { std::lock_guard lock(mutex_); }
    cv_.notify_all();
}

void FileReader::Close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    cv_.notify_all();
}

void FileReader::Serve() {
    std::unique_lock lock(mutex_);
    std::chrono::steady_clock::time_point answeredAt;
    bool inBurst = false;
    for (;;) {
        if (queue_.empty() && inBurst) {
            lock.unlock();
            SpinUntil(kReaderSpin, [&] { return queued_.load(std::memory_order_acquire) != 0; });
            lock.lock();
        }
        if (queue_.empty()) {
            readerAwake_.store(false, std::memory_order_release);
            cv_.wait(lock, [&] { return !queue_.empty() || closing_ || cancelled_; });
            readerAwake_.store(true, std::memory_order_release);
        }
        // After Close the questions already queued are still answered; after Cancel they are
        // dropped.
        if (queue_.empty() || cancelled_) break;
        std::shared_ptr<Request> r = queue_.front();
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_release);
        if (r->abandoned) continue;
        // A question asked while the last one was being read gives a negative gap and counts as a
        // burst too.
        inBurst = r->askedAt - answeredAt < kBurstGap;
        lock.unlock();
        if (r->size) {
            struct stat st {};
            r->answer = ::fstat(fd_, &st) == 0 ? std::uint64_t(st.st_size) : 0;
        } else {
            r->data.resize(r->n);
            std::size_t done = 0;
            // pread may return less than asked, so it repeats until the end or an error: with n
            // 4096 and 1000 bytes left, `data` ends up with 1000.
            while (done < r->n) {
                const ssize_t got = ::pread(fd_, r->data.data() + done, r->n - done, off_t(r->offset + done));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                done += std::size_t(got);
            }
            r->data.resize(done);
        }
        lock.lock();
        answeredAt = std::chrono::steady_clock::now();
        r->done = true;
        r->answered.store(true, std::memory_order_release);
        cv_.notify_all();
    }
    queue_.clear();
    const int fd = fd_;
    fd_ = -1;
    lock.unlock();
    ::close(fd);
    std::lock_guard count(runningMutex);
    --running;
    runningCv.notify_all();
}

}  // namespace media
