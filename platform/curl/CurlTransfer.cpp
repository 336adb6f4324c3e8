// The HTTP module: one libcurl transfer, as HttpClient.cpp asks for it.
#include <curl/curl.h>
#include <sys/socket.h>

#include <memory>

#include "platform/HttpModule.h"

namespace platform::http {
namespace {

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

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

void SetOptions(CURL* c, const std::string& url, Transfer& t, const HttpTimeouts& timeouts, bool successStatusOnly) {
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

Outcome Perform(const std::string& url, Transfer& t, const HttpTimeouts& timeouts, bool successStatusOnly,
                void* multi, const std::atomic<bool>* abort) {
    Outcome o;
    CurlHandle h(curl_easy_init());
    if (!h) {
        o.code = CURLE_OUT_OF_MEMORY;
        return o;
    }
    CURL* c = h.get();
    SetOptions(c, url, t, timeouts, successStatusOnly);
    o.code = Run(c, static_cast<CURLM*>(multi), abort);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &o.status);
    if (curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &o.tunnel) != CURLE_OK) o.tunnel = 0;
    return o;
}

bool Initialise() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    return rc == CURLE_OK;
}

constexpr ModuleApi kApi{
    kModuleVersion,
    Initialise,
    [] { return static_cast<void*>(curl_multi_init()); },
    [](void* m) { curl_multi_cleanup(static_cast<CURLM*>(m)); },
    [](void* m) { curl_multi_wakeup(static_cast<CURLM*>(m)); },
    Perform,
};

}  // namespace
}  // namespace platform::http

extern "C" __attribute__((visibility("default"))) const platform::http::ModuleApi* drovix_http_module() {
    return &platform::http::kApi;
}
