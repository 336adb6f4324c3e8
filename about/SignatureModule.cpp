#include "about/SignatureModule.h"

#include <dlfcn.h>

#include "platform/ModuleLoader.h"

namespace about {

namespace {

void* Module() {
    static void* handle = platform::LoadProgramModule(kSignatureModuleFile);
    return handle;
}

}  // namespace

MinisignResult CheckWithSignatureModule(std::string_view publicKeyText, std::string_view signatureText,
                                        std::string_view version) {
    static const SignatureCheckEntry check = [] {
        void* handle = Module();
        return handle ? reinterpret_cast<SignatureCheckEntry>(::dlsym(handle, kSignatureCheckEntry)) : nullptr;
    }();
    return check ? check(publicKeyText, signatureText, version) : MinisignResult::ReadFailed;
}

MinisignResult VerifyWithSignatureModule(int fd, std::string_view publicKeyText, std::string_view signatureText,
                                         std::string_view version) {
    static const SignatureModuleEntry verify = [] {
        void* handle = Module();
        return handle ? reinterpret_cast<SignatureModuleEntry>(::dlsym(handle, kSignatureModuleEntry)) : nullptr;
    }();
    return verify ? verify(fd, publicKeyText, signatureText, version) : MinisignResult::ReadFailed;
}

}  // namespace about
