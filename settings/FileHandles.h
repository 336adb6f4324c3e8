#pragma once
#include <cerrno>
#include <string>
#include <unistd.h>

// What the settings file's reader, writer and lock share: an owned descriptor and
// names nobody else can have chosen.
namespace settings {

class Fd {
public:
    Fd() : fd_(-1) {}
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    ~Fd() { Reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);  // closing also releases a lock held through it
        fd_ = fd;
    }
    // Closes and reports whether the close itself succeeded (NFS reports late errors here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_;
};

// Sixteen hex digits from the kernel's random source, for names of temporary files.
std::string RandomSuffix();

}  // namespace settings
