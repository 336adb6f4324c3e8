// Fuzz entry for the signature file reader and the check that follows it.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "about/Minisign.h"

namespace {
// The seed corpus is signed by this key over "seed installer\n", so mutations of a
// seed reach every step of the check.
constexpr std::string_view kSeedKey =
    "untrusted comment: minisign public key 1AE4A7B5A314CC67\n"
    "RWRnzBSjtafkGqosxizop7h8B2tVzGevOoZ8DYJEbP3gR1CltKlBGxCs\n";

struct Fixture {
    about::MinisignPublicKey key;
    about::MinisignHash hash{};
    Fixture() {
        if (sodium_init() < 0) std::abort();
        const auto parsed = about::ParseMinisignPublicKey(kSeedKey);
        if (!parsed) std::abort();
        key = *parsed;
        constexpr std::string_view installer = "seed installer\n";
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(installer.data()),
                           installer.size(), nullptr, 0);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Fixture fixture;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto sig = about::ParseMinisignSignature(text);
    if (!sig) return 0;
    const auto result = about::VerifyMinisignHash(fixture.hash, fixture.key, *sig, "1.3");
    // Whatever passes must be prehashed, by this key, and name the version.
    if (result == about::MinisignResult::Ok &&
        (sig->algorithm[0] != 'E' || sig->algorithm[1] != 'D' || sig->keyId != fixture.key.keyId ||
         !about::TrustedCommentNamesVersion(sig->trustedComment, "1.3")))
        std::abort();
    return 0;
}
