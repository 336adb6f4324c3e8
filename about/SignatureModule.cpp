#include "about/SignatureModule.h"

#include <dlfcn.h>

#include "platform/ModuleLoader.h"

namespace about {

MinisignResult VerifyWithSignatureModule(int fd, std::string_view publicKeyText, std::string_view signatureText,
                                         std::string_view version) {
    static const SignatureModuleEntry verify = [] {
        void* handle = platform::LoadProgramModule(kSignatureModuleFile);
        return handle ? reinterpret_cast<SignatureModuleEntry>(::dlsym(handle, kSignatureModuleEntry)) : nullptr;
    }();
    return verify ? verify(fd, publicKeyText, signatureText, version) : MinisignResult::ReadFailed;
}

}  // namespace about
