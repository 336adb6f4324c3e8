#pragma once
// Files and folders on byte paths that QString could not carry (names in any encoding).
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <string>

namespace bytetree {

// mkdir -p and write.
inline bool MakeFile(const std::string& path, const QByteArray& bytes, mode_t mode = 0644) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

inline void RemoveTree(const std::string& path) {
    ::nftw(path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
}

struct TreeRemover {
    std::string path;
    ~TreeRemover() { RemoveTree(path); }
};

}  // namespace bytetree
