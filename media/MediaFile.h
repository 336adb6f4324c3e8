#pragma once
// The medium as it was opened: one descriptor, taken once, that every reader of the medium
// (the sniffers, the length scan, each pipeline built for it) reads, so the file that
// plays is the file that was opened whatever happens to its name afterwards. Every read
// goes through the file's one reader thread (media/FileReader.h).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _GstElement GstElement;

namespace media {

class FileReader;

class MediaFile {
public:
    // Opens `name` without waiting for a writer and keeps it only when it is a regular file;
    // throws Failure with GStreamer's text for a file it cannot read otherwise. Reads the
    // file's head and tail: never on the GUI thread.
    static std::shared_ptr<const MediaFile> Open(const std::string& name);
    // Never waits: a read still under way ends on the reader's thread, which closes the file.
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    // Reads up to n bytes at offset (as many as there are); never moves a file position.
    // Nothing once cancelled, or as soon as `stop` is set and WakeReaders called.
    std::size_t ReadAt(std::uint64_t offset, char* buf, std::size_t n, const std::atomic<bool>* stop = nullptr) const;
    // The size now: a file that grows or shrinks is read as it is.
    std::uint64_t Size() const;
    // Where a stream read as it stands ends: the size, less a hole left at the end of a
    // file that is no WAVE file (a sparse file; as long as the size is the one it opened
    // with).
    std::uint64_t StreamEnd() const;
    const std::string& Name() const { return name_; }
    // The medium is given up: every read, under way or to come, returns nothing at once.
    void Cancel() const;
    void WakeReaders() const;

private:
    MediaFile(int fd, std::string name);
    std::shared_ptr<FileReader> reader_;
    std::string name_;  // for messages and the stream's name only, never opened again
    std::uint64_t openSize_ = 0;
    std::uint64_t streamEnd_ = 0;
};

using MediaFileRef = std::shared_ptr<const MediaFile>;

// The URI that makes playbin (or uridecodebin) create a source that reads an opened file;
// hand it the file with SetupFileSource from "source-setup".
inline constexpr const char* kOpenedFileUri = "drovixfile://";
// Makes the source known to GStreamer; before a pipeline is given kOpenedFileUri.
void RegisterFileSource();
// A source element that reads `file`; for pipelines built by hand.
GstElement* MakeFileSource(MediaFileRef file);
// True when `element` is such a source, now set to read `file`.
bool SetupFileSource(GstElement* element, MediaFileRef file);

}  // namespace media
