#include "platform/HttpModule.h"

#include <dlfcn.h>

#include "platform/Failure.h"
#include "platform/ModuleLoader.h"

namespace platform::http {
namespace {

constexpr char kModuleMissing[] = "Síťový modul libdrovix-http.so nelze načíst";

const ModuleApi* Load() {
    void* handle = LoadProgramModule(kModuleFile);
    if (!handle) return nullptr;
    const auto entry = reinterpret_cast<ModuleEntry>(::dlsym(handle, kModuleEntry));
    const ModuleApi* api = entry ? entry() : nullptr;
    return api && api->version == kModuleVersion ? api : nullptr;
}

}  // namespace

const ModuleApi& Module() {
    // Kept for the program's life: libcurl's threads may outlive any one transfer.
    static const ModuleApi* const api = Load();
    if (!api) throw Failure(kModuleMissing);
    return *api;
}

}  // namespace platform::http
