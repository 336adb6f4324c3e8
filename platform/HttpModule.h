#pragma once
// What the HTTP module (libdrovix-http.so, loaded at the first transfer) does for
// HttpClient.cpp: libcurl and the thirty libraries it brings are loaded only when an
// update check runs, not at every start.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/HttpClient.h"

namespace platform::http {

inline constexpr int kModuleVersion = 1;
inline constexpr char kModuleFile[] = "libdrovix-http.so";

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

// What one transfer came to: libcurl's result and the codes its text depends on.
struct Outcome {
    int code = 0;     // CURLcode
    long status = 0;  // the final response's status
    long tunnel = 0;  // a proxy's answer to the tunnel of an https URL
};

struct ModuleApi {
    int version;
    bool (*initialise)();
    void* (*newMulti)();
    void (*deleteMulti)(void* multi);
    // Any thread: ends the wait of a transfer running on `multi`.
    void (*wakeMulti)(void* multi);
    // Runs one transfer to its end; with `multi`, also until *abort is set and multi woken.
    Outcome (*perform)(const std::string& url, Transfer& t, const HttpTimeouts& timeouts, bool successStatusOnly,
                       void* multi, const std::atomic<bool>* abort);
};

// The module's one entry.
using ModuleEntry = const ModuleApi* (*)();
inline constexpr char kModuleEntry[] = "drovix_http_module";

// Loads the module once; throws Failure when it is missing or not trusted.
const ModuleApi& Module();

}  // namespace platform::http
