#pragma once
#include <QByteArray>
#include <chrono>
#include <cstddef>
#include <exception>
#include <string>

namespace platform {

// Body caps: a version document is a few lines, an installer a few megabytes (the cap
// also bounds what a download may hold in the user's runtime folder, which is memory).
inline constexpr std::size_t kVersionDocumentCap = 64 * 1024;
inline constexpr std::size_t kInstallerCap = std::size_t{64} * 1024 * 1024;
// All response headers of one transfer, redirects included.
inline constexpr std::size_t kHeaderCap = 64 * 1024;

struct HttpTimeouts {
    std::chrono::milliseconds connect{30000};  // lookup and connection of each hop
    std::chrono::milliseconds total{0};        // the whole transfer, redirects included; 0: none
    // A transfer whose rate stays under lowSpeedBytesPerSecond for lowSpeedSeconds fails.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 60;
};

// A version document (and a signature) must be there within a minute in all; an installer
// within ten minutes, and coming at 1 KiB/s at least all along.
inline constexpr HttpTimeouts kDocumentTimeouts{std::chrono::milliseconds(30000),
                                                std::chrono::milliseconds(60000), 1, 60};
inline constexpr HttpTimeouts kDownloadTimeouts{std::chrono::milliseconds(30000),
                                                std::chrono::minutes(10), 1024, 60};

// Thrown instead of any result when the program ended while something was waited for in
// a nested event loop (a transfer, a dialog): what was waited for is abandoned, and the
// caller is expected to do nothing more.
class ProgramEnding : public std::exception {
public:
    const char* what() const noexcept override { return "Program Ending"; }
};

// How far a failed transfer had come, for its text: a timeout while the name was being
// looked up is a failed lookup.
enum class HttpPhase { Start, Lookup, Connecting, Transferring };

// The client's text for a libcurl result; never libcurl's own wording.
std::string HttpFailureText(int curlCode, HttpPhase phase);

// An HTTP/1.0 GET of an http or https URL, redirects followed (at most 10), through the
// proxy the environment names, as curl takes it (http_proxy, https_proxy or HTTPS_PROXY,
// all_proxy, no_proxy); a proxy that refuses or cannot be reached fails like a server.
// The transfer runs on a worker thread while the calling thread keeps its event loop
// running, so the windows stay usable. Failures throw Failure with the client's text
// ("Host Lookup Failed", "Connection Failed", "Transfer Timed Out", ...). When the
// program ends meanwhile, the transfer is aborted and ProgramEnding is thrown.

// The body of the final response, whatever its status; a body over maxBytes fails.
QByteArray HttpGet(const QByteArray& url, std::size_t maxBytes,
                   const HttpTimeouts& timeouts = kDocumentTimeouts);

// Writes the body of the final response to fd from its current position. Only a
// success status counts; a body over maxBytes fails. What was written before a
// failure stays written: the caller owns the file.
void HttpDownload(const QByteArray& url, int fd, std::size_t maxBytes,
                  const HttpTimeouts& timeouts = kDownloadTimeouts);

}  // namespace platform
