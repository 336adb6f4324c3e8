#pragma once
#include <QByteArray>
#include <cstddef>

namespace platform {

// Body caps: a version document is a few lines, an installer a few megabytes.
inline constexpr std::size_t kVersionDocumentCap = 64 * 1024;
inline constexpr std::size_t kInstallerCap = std::size_t{512} * 1024 * 1024;

struct HttpTimeouts {
    long connectSeconds = 30;
    long stallSeconds = 60;  // a transfer that moves nothing for this long fails
};

// An HTTP/1.0 GET of an http or https URL, redirects followed (at most 10), no proxy.
// The transfer runs on a worker thread while the calling thread keeps its event loop
// running, so the windows stay usable. Failures throw Failure: "Host Lookup Failed",
// "Connection Failed", or another short text.

// The body of the final response, whatever its status; a body over maxBytes fails.
QByteArray HttpGet(const QByteArray& url, std::size_t maxBytes, const HttpTimeouts& timeouts = {});

// Writes the body of the final response to fd from its current position. Only a
// success status counts; a body over maxBytes fails. What was written before a
// failure stays written: the caller owns the file.
void HttpDownload(const QByteArray& url, int fd, std::size_t maxBytes,
                  const HttpTimeouts& timeouts = {});

}  // namespace platform
