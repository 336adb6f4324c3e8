#include "media/MediaFile.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "media/FileReader.h"
#include "media/GstRef.h"
#include "media/MediaDevice.h"
#include "platform/Failure.h"

namespace media {

namespace {

std::string OpenReadText() {
    GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ));
    return text && *text ? text.get() : kUnknownError;
}

// Where the written part of the file ends: the start of a hole that runs to its end, else
// its size. A few dozen seeks whatever the size; where holes are not reported the whole
// file counts as written.
std::uint64_t WrittenEnd(int fd, std::uint64_t size) {
    if (size == 0) return 0;
    const off_t last = ::lseek(fd, off_t(size - 1), SEEK_DATA);
    if (last == off_t(size - 1) || (last < 0 && errno != ENXIO)) return size;
    if (::lseek(fd, 0, SEEK_DATA) < 0) return 0;  // a hole from start to end
    // The last offset from which data still follows, between lo (some) and hi (none).
    std::uint64_t lo = 0, hi = size - 1;
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (::lseek(fd, off_t(mid), SEEK_DATA) >= 0)
            lo = mid;
        else
            hi = mid;
    }
    const off_t data = ::lseek(fd, off_t(lo), SEEK_DATA);
    const off_t hole = data < 0 ? -1 : ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return size;
    // The written part ends on a whole block; the zeros that fill its last one are the
    // hole's too (a parser would take them for more of the stream when it guesses a length).
    std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(hole), size);
    char block[64 * 1024];
    const std::uint64_t from = end > sizeof block ? end - sizeof block : 0;
    const ssize_t got = ::pread(fd, block, std::size_t(end - from), off_t(from));
    if (got != ssize_t(end - from)) return end;
    while (end > from && block[end - from - 1] == 0) --end;
    return end;
}

}  // namespace

std::shared_ptr<const MediaFile> MediaFile::Open(const std::string& name) {
    EnsureGstInit();
    // Without O_NONBLOCK a FIFO put in the file's place would hold this thread in open()
    // for good; the check on the descriptor is the one that counts, not one on the name.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            GCharPtr text(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND));
            throw Failure(text && *text ? text.get() : kUnknownError);
        }
        throw Failure(OpenReadText());
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure(OpenReadText());
    }
    // Regular files never block; reads may as well say so plainly.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::shared_ptr<MediaFile> file(new MediaFile(fd, name));
    file->openSize_ = std::uint64_t(st.st_size);
    // The zeros of a hole are silence in a WAVE file's samples and nothing at all to any
    // other stream: a parser would search them to the end for a frame.
    char head[12] = {};
    const bool wave = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && std::string_view(head, 4) == "RIFF" &&
                      std::string_view(head + 8, 4) == "WAVE";
    file->streamEnd_ = wave ? file->openSize_ : WrittenEnd(fd, file->openSize_);
    return file;
}

MediaFile::MediaFile(int fd, std::string name) : reader_(FileReader::Make(fd)), name_(std::move(name)) {}

MediaFile::~MediaFile() { reader_->Close(); }

std::size_t MediaFile::ReadAt(std::uint64_t offset, char* buf, std::size_t n, const std::atomic<bool>* stop) const {
    return reader_->ReadAt(offset, buf, n, stop);
}

std::uint64_t MediaFile::Size() const { return reader_->Size().value_or(0); }

void MediaFile::Cancel() const { reader_->Cancel(); }
void MediaFile::WakeReaders() const { reader_->Wake(); }

std::uint64_t MediaFile::StreamEnd() const {
    const std::uint64_t size = Size();
    return size == openSize_ ? streamEnd_ : size;
}

}  // namespace media
