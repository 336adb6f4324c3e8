#include "platform/HttpClient.h"

// libcurl's result codes only: the library itself is the HTTP module's.
#include <curl/curl.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Failure.h"
#include "platform/HttpModule.h"
#include "platform/WriteAll.h"

namespace platform {
namespace {

constexpr char kOutOfMemory[] = "Out Of Memory";
constexpr char kTooLarge[] = "Response Too Large";

using http::Outcome;
using http::Transfer;

// Gives an empty text on success.
std::string OutcomeText(const Outcome& o, const Transfer& t, bool successStatusOnly) {
    const auto rc = static_cast<CURLcode>(o.code);
    if (rc == CURLE_OK) {
        if (successStatusOnly && (o.status < 200 || o.status > 299)) return "HTTP Error " + std::to_string(o.status);
        return {};
    }
    if (t.tooLarge) return kTooLarge;
    if (t.writeFailed) return "Write Failed";
    if (rc == CURLE_HTTP_RETURNED_ERROR) return "HTTP Error " + std::to_string(o.status);
    // A proxy that answers the tunnel of an https URL with anything but success.
    if (o.tunnel >= 300) return "Proxy Refused";
    // libcurl reports a header line over its own limit as out of memory; mid-transfer
    // nothing else in it runs short.
    if (rc == CURLE_OUT_OF_MEMORY && t.phase == HttpPhase::Transferring) return kTooLarge;
    return HttpFailureText(o.code, t.phase);
}

struct MultiDeleter {
    void operator()(void* m) const { http::Module().deleteMulti(m); }
};
using MultiHandle = std::unique_ptr<void, MultiDeleter>;

// The worker transfers; this thread keeps handling events until it is done. Should the
// wait end otherwise, the program is ending (only its end stops every event loop): the
// transfer is aborted, the worker joined, and nothing of its result is used.
std::string PerformOnWorker(const QByteArray& url, Transfer& t, const HttpTimeouts& timeouts,
                            bool successStatusOnly) {
    const http::ModuleApi& module = http::Module();
    if (!module.initialise()) throw Failure("Network Initialisation Failed");
    // A NUL would silently cut the URL short.
    if (url.contains('\0')) return "Bad URL";
    const std::string target = url.toStdString();
    if (!QCoreApplication::instance())
        return OutcomeText(module.perform(target, t, timeouts, successStatusOnly, nullptr, nullptr), t,
                           successStatusOnly);

    MultiHandle multi(module.newMulti());
    if (!multi) return kOutOfMemory;
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    std::string error;  // the worker's, read after the join
    QEventLoop loop;
    std::thread worker([&] {
        try {
            error = OutcomeText(module.perform(target, t, timeouts, successStatusOnly, multi.get(), &abort), t,
                                successStatusOnly);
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
        module.wakeMulti(multi.get());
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
