#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Failure.h"

namespace platform {
namespace {

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct Transfer {
    std::function<bool(const char*, std::size_t)> write;
    std::size_t cap = 0;
    std::size_t total = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (n > t->cap - t->total) {
        t->tooLarge = true;
        return 0;  // anything but n aborts the transfer
    }
    bool written = false;
    try {  // nothing may be thrown through libcurl
        written = t->write(data, n);
    } catch (...) {
    }
    if (!written) {
        t->writeFailed = true;
        return 0;
    }
    t->total += n;
    return n;
}

void EnsureCurlInitialised() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw Failure("Network Initialisation Failed");
}

std::string ErrorText(CURLcode rc, CURL* h, const Transfer& t) {
    if (t.tooLarge) return "Response Too Large";
    if (t.writeFailed) return "Write Failed";
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Host Lookup Failed";
    case CURLE_COULDNT_CONNECT:
        return "Connection Failed";
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
        return connected == 0 ? "Connection Failed" : "Transfer Timed Out";
    }
    case CURLE_FILESIZE_EXCEEDED:
        return "Response Too Large";
    case CURLE_TOO_MANY_REDIRECTS:
        return "Too Many Redirects";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "Unsupported Protocol";
    case CURLE_URL_MALFORMAT:
        return "Bad URL";
    case CURLE_GOT_NOTHING:
        return "No Response From Server";
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return "HTTP Error " + std::to_string(status);
    }
    default:
        return curl_easy_strerror(rc);
    }
}

// Runs on the worker thread; gives an empty text on success.
std::string Perform(const std::string& url, Transfer& t, const HttpTimeouts& timeouts,
                    bool successStatusOnly) {
    CurlHandle h(curl_easy_init());
    if (!h) return "Out Of Memory";
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(c, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // No proxy, also none from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    // Refuses a declared length over the cap before any of it arrives; OnBody catches the rest.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(c, CURLOPT_FAILONERROR, successStatusOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) return ErrorText(rc, c, t);
    if (successStatusOnly) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return "HTTP Error " + std::to_string(status);
    }
    return {};
}

// The worker transfers; this thread keeps handling events until it is done.
std::string PerformOnWorker(const QByteArray& url, Transfer& t, const HttpTimeouts& timeouts,
                            bool successStatusOnly) {
    EnsureCurlInitialised();
    // A NUL would silently cut the URL short.
    if (url.contains('\0')) return "Bad URL";
    const std::string target = url.toStdString();
    if (!QCoreApplication::instance()) return Perform(target, t, timeouts, successStatusOnly);

    std::string error;
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            error = Perform(target, t, timeouts, successStatusOnly);
        } catch (...) {
            error = "Out Of Memory";
        }
        done = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The loop may also end early when the application quits; the join still waits
    // for the transfer, which its timeouts bound.
    struct Join {
        std::thread& worker;
        ~Join() { worker.join(); }
    } join{worker};
    if (!done) loop.exec();
    return error;
}

}  // namespace

QByteArray HttpGet(const QByteArray& url, std::size_t maxBytes, const HttpTimeouts& timeouts) {
    QByteArray body;
    Transfer t;
    t.cap = maxBytes;
    t.write = [&body](const char* data, std::size_t n) {
        body.append(data, static_cast<qsizetype>(n));
        return true;
    };
    const std::string error = PerformOnWorker(url, t, timeouts, false);
    if (!error.empty()) throw Failure(error);
    return body;
}

void HttpDownload(const QByteArray& url, int fd, std::size_t maxBytes, const HttpTimeouts& timeouts) {
    Transfer t;
    t.cap = maxBytes;
    t.write = [fd](const char* data, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    const std::string error = PerformOnWorker(url, t, timeouts, true);
    if (!error.empty()) throw Failure(error);
}

}  // namespace platform
