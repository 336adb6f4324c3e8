#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <sys/socket.h>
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
#include "platform/WriteAll.h"

namespace platform {
namespace {

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

constexpr char kOutOfMemory[] = "Out Of Memory";
constexpr char kTooLarge[] = "Response Too Large";

// Lives on the worker thread while it transfers; read by the caller only after the join.
struct Transfer {
    std::function<bool(const char*, std::size_t)> write;
    std::size_t cap = 0;
    std::size_t total = 0;
    std::size_t headerTotal = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    HttpPhase phase = HttpPhase::Start;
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

// libcurl's own limit on a header is far larger and ends in a misleading code.
std::size_t OnHeader(char*, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (n > kHeaderCap - t->headerTotal) {
        t->tooLarge = true;
        return 0;
    }
    t->headerTotal += n;
    return n;
}

int OnResolverStart(void*, void*, void* user) {
    static_cast<Transfer*>(user)->phase = HttpPhase::Lookup;
    return 0;
}

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    static_cast<Transfer*>(user)->phase = HttpPhase::Connecting;
    // No descriptor of a transfer may leak into a program started meanwhile.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnConnected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->phase = HttpPhase::Transferring;
    return CURL_PREREQFUNC_OK;
}

void EnsureCurlInitialised() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw Failure("Network Initialisation Failed");
}

std::string ErrorText(CURLcode rc, CURL* h, const Transfer& t) {
    if (t.tooLarge) return kTooLarge;
    if (t.writeFailed) return "Write Failed";
    if (rc == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        return "HTTP Error " + std::to_string(status);
    }
    // A proxy that answers the tunnel of an https URL with anything but success.
    long tunnel = 0;
    if (curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK && tunnel >= 300)
        return "Proxy Refused";
    // libcurl reports a header line over its own limit as out of memory; mid-transfer
    // nothing else in it runs short.
    if (rc == CURLE_OUT_OF_MEMORY && t.phase == HttpPhase::Transferring) return kTooLarge;
    return HttpFailureText(rc, t.phase);
}

void SetOptions(CURL* c, const std::string& url, Transfer& t, const HttpTimeouts& timeouts,
                bool successStatusOnly) {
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
    // No proxy option is set: libcurl takes the user's proxy from the environment as curl
    // does (http_proxy; https_proxy or HTTPS_PROXY; all_proxy; no_proxy). The route is
    // not what protects an installer, its signature is.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An abandoned transfer must not wait for a name lookup that may never end.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeedBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedSeconds);
    // Refuses a declared length over the cap before any of it arrives; OnBody catches the rest.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(c, CURLOPT_FAILONERROR, successStatusOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, &OnResolverStart);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_DATA, &t);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
}

// Runs the transfer through multi, so that abort (set by the caller, who then wakes
// multi) ends it at once. Without multi it runs to its end on this thread.
CURLcode Run(CURL* c, CURLM* multi, const std::atomic<bool>* abort) {
    if (!multi) return curl_easy_perform(c);
    if (curl_multi_add_handle(multi, c) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
            break;
        }
        if (abort->load()) break;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (abort->load()) break;
    }
    curl_multi_remove_handle(multi, c);
    return rc;
}

// Gives an empty text on success.
std::string Perform(const std::string& url, Transfer& t, const HttpTimeouts& timeouts,
                    bool successStatusOnly, CURLM* multi, const std::atomic<bool>* abort) {
    CurlHandle h(curl_easy_init());
    if (!h) return kOutOfMemory;
    CURL* c = h.get();
    SetOptions(c, url, t, timeouts, successStatusOnly);
    const CURLcode rc = Run(c, multi, abort);
    if (rc != CURLE_OK) return ErrorText(rc, c, t);
    if (successStatusOnly) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return "HTTP Error " + std::to_string(status);
    }
    return {};
}

// The worker transfers; this thread keeps handling events until it is done. Should the
// wait end otherwise, the program is ending (only its end stops every event loop): the
// transfer is aborted, the worker joined, and nothing of its result is used.
std::string PerformOnWorker(const QByteArray& url, Transfer& t, const HttpTimeouts& timeouts,
                            bool successStatusOnly) {
    EnsureCurlInitialised();
    // A NUL would silently cut the URL short.
    if (url.contains('\0')) return "Bad URL";
    const std::string target = url.toStdString();
    if (!QCoreApplication::instance())
        return Perform(target, t, timeouts, successStatusOnly, nullptr, nullptr);

    MultiHandle multi(curl_multi_init());
    if (!multi) return kOutOfMemory;
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    std::string error;  // the worker's, read after the join
    QEventLoop loop;
    std::thread worker([&] {
        try {
            error = Perform(target, t, timeouts, successStatusOnly, multi.get(), &abort);
        } catch (...) {
            error = kOutOfMemory;
        }
        done = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done) loop.exec();
    const bool ending = !done;
    if (ending) {
        abort = true;
        curl_multi_wakeup(multi.get());
    }
    worker.join();
    if (ending) throw ProgramEnding();
    return error;
}

}  // namespace

std::string HttpFailureText(int curlCode, HttpPhase phase) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
        return {};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Host Lookup Failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:  // a proxy's handshake refused
        return "Connection Failed";
    case CURLE_OPERATION_TIMEDOUT:
        if (phase == HttpPhase::Lookup) return "Host Lookup Failed";
        if (phase == HttpPhase::Connecting) return "Connection Failed";
        return "Transfer Timed Out";
    case CURLE_FILESIZE_EXCEEDED:
        return kTooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
        return "Too Many Redirects";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "Unsupported Protocol";
    case CURLE_URL_MALFORMAT:
        return "Bad URL";
    case CURLE_GOT_NOTHING:
        return "No Response From Server";
    case CURLE_HTTP_RETURNED_ERROR:
        return "HTTP Error";
    case CURLE_PARTIAL_FILE:
        return "Incomplete Response";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "Connection Lost";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return "Bad Response";
    case CURLE_OUT_OF_MEMORY:
        return kOutOfMemory;
    case CURLE_WRITE_ERROR:
        return "Write Failed";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return "Secure Connection Failed";
    default:
        return "Transfer Failed";
    }
}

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
    t.write = [fd](const char* data, std::size_t n) { return WriteAll(fd, data, n); };
    const std::string error = PerformOnWorker(url, t, timeouts, true);
    if (!error.empty()) throw Failure(error);
}

}  // namespace platform
