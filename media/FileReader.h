#pragma once
// The one reader of an opened file. A read of a file on a network share, a sleeping disk or
// a hostile mount may take seconds or never return; whoever asks (a streaming thread, the
// length count, a preparation) waits for this reader's thread instead, and can stop waiting:
// a pipeline then tears down at once while the read it left finishes on the reader's
// thread, which closes the descriptor when it is done.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace media {

class FileReader : public std::enable_shared_from_this<FileReader> {
public:
    // Takes the descriptor over.
    static std::shared_ptr<FileReader> Make(int fd);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // Reads up to n bytes at offset, as many as there are; none once cancelled or when
    // `stop` is set (see Wake).
    std::size_t ReadAt(std::uint64_t offset, char* buf, std::size_t n, const std::atomic<bool>* stop = nullptr);
    // The file's size now; nullopt once cancelled or stopped.
    std::optional<std::uint64_t> Size(const std::atomic<bool>* stop = nullptr);
    // Every wait, now and later, ends at once with nothing.
    void Cancel();
    // After a `stop` flag was set: the waits that watch it look again.
    void Wake();
    // No more questions: the thread ends once the read under way (if any) returns.
    void Close();

    // Readers whose thread still runs, in the whole process: a read that hangs keeps one.
    static int Running();
    // Waits until every reader's thread has ended (at the program's end).
    static void WaitForAll();

private:
    explicit FileReader(int fd) : fd_(fd) {}
    struct Request {
        bool size = false;  // a size question, else a read
        std::uint64_t offset = 0;
        std::size_t n = 0;
        std::vector<char> data;
        std::uint64_t answer = 0;
        bool done = false;
        bool abandoned = false;
        std::atomic<bool> answered{false};  // done, for a look without the lock
        std::chrono::steady_clock::time_point askedAt;
    };
    std::shared_ptr<Request> Ask(std::shared_ptr<Request> r, const std::atomic<bool>* stop);
    void Serve();

    int fd_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Request>> queue_;
    std::atomic<std::size_t> queued_{0};  // queue_.size(), for a look without the lock
    std::atomic<bool> readerAwake_{true};  // the reader thread is not asleep
    bool started_ = false;
    bool cancelled_ = false;
    bool closing_ = false;
};

}  // namespace media
