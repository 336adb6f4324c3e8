#pragma once
// libsodium, which only the update check's signature needs, comes with the signature
// module (libdrovix-sign.so, about/Minisign.cpp), loaded at the first check.
#include <string_view>

#include "about/Minisign.h"

namespace about {

inline constexpr char kSignatureModuleFile[] = "libdrovix-sign.so";
inline constexpr char kSignatureModuleEntry[] = "drovix_verify_minisign_file";
using SignatureModuleEntry = MinisignResult (*)(int fd, std::string_view publicKeyText,
                                                std::string_view signatureText, std::string_view version);

inline constexpr char kSignatureCheckEntry[] = "drovix_check_minisign_signature";
using SignatureCheckEntry = MinisignResult (*)(std::string_view publicKeyText, std::string_view signatureText,
                                               std::string_view version);

// CheckMinisignSignature through the module; ReadFailed (closed) when it cannot be loaded.
MinisignResult CheckWithSignatureModule(std::string_view publicKeyText, std::string_view signatureText,
                                        std::string_view version);
// VerifyMinisignFile through the module; ReadFailed (closed) when it cannot be loaded.
MinisignResult VerifyWithSignatureModule(int fd, std::string_view publicKeyText, std::string_view signatureText,
                                         std::string_view version);

}  // namespace about
