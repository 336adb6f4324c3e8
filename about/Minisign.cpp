/*
 * Parses minisign key and signature texts and checks them with libsodium against a file hash and
 * an expected version. The text overloads parse first and pass the structures on; a full check
 * then hashes the descriptor, tests algorithm and key id, verifies the signature over the hash,
 * and finally verifies the signed comment and its version. The first step that fails decides the
 * MinisignResult. CheckMinisignSignature runs the same steps without the file, so its Ok says
 * nothing about file contents. Two C-linkage functions at the end export the text-based checks.
 */
#include "about/Minisign.h"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace about {
namespace {

// The trailing space belongs to both prefixes, so a line that ends right after the colon is
// rejected.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Key files and signature files are a few hundred bytes.
constexpr std::size_t kMaxTextSize = 64 * 1024;

bool SodiumReady() {
    // sodium_init returns 0 the first time and 1 when the library is already initialised, so both
    // count as ready. The static keeps the outcome, and a failure is not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Splits at LF, dropping one CR before it. A final line end makes no extra line.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b", but
    // "a\n\n" gives "a" and an empty line, so an extra blank line changes the count that the
    // parsers compare.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Strict base64 (with padding) that must decode to exactly size bytes.
bool DecodeExact(std::string_view b64, std::uint8_t* out, std::size_t size) {
    if (b64.empty()) return false;
    // The spare byte lets input that is one byte too long decode and show up in len: for a 42-byte
    // key, 43 decoded bytes fail the size test. out is written only after every test has passed.
    std::vector<std::uint8_t> buf(size + 1);
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(buf.data(), buf.size(), b64.data(), b64.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Because end is passed, libsodium reports where decoding stopped instead of failing on
    // trailing characters. Comparing it with the end of the input rejects them here.
    if (end != b64.data() + b64.size() || len != size) return false;
    std::memcpy(out, buf.data(), size);
    return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
    if (!SodiumReady() || text.size() > kMaxTextSize) return std::nullopt;
    const auto lines = Lines(text);
    if (lines.size() != 2 || !StartsWith(lines[0], kUntrustedPrefix)) return std::nullopt;
    // 42 bytes in all: the algorithm at 0, the key id at 2 and the key at 10.
    std::uint8_t raw[2 + 8 + 32];
    if (!DecodeExact(lines[1], raw, sizeof raw)) return std::nullopt;
    // A key carries "Ed" even when its signatures are the prehashed "ED" form, so this differs
    // from the test in SignedByKey.
    if (raw[0] != 'E' || raw[1] != 'd') return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), raw + 2, 8);
    std::memcpy(key.key.data(), raw + 10, 32);
    return key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text) {
    if (!SodiumReady() || text.size() > kMaxTextSize) return std::nullopt;
    const auto lines = Lines(text);
    if (lines.size() != 4 || !StartsWith(lines[0], kUntrustedPrefix) ||
        !StartsWith(lines[2], kTrustedPrefix))
        return std::nullopt;
    // 74 bytes in all, with the same offsets as a key, but the 64-byte signature starts at 10.
    std::uint8_t raw[2 + 8 + 64];
    if (!DecodeExact(lines[1], raw, sizeof raw)) return std::nullopt;
    MinisignSignature sig;
    // The algorithm is copied without being judged, so that SignedByKey can report a legacy
    // signature separately from a malformed file.
    std::memcpy(sig.algorithm.data(), raw, 2);
    std::memcpy(sig.keyId.data(), raw + 2, 8);
    std::memcpy(sig.signature.data(), raw + 10, 64);
    // Copied without prefix or line end, because the global signature is checked over exactly
    // these bytes.
    sig.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
    if (!DecodeExact(lines[3], sig.globalSignature.data(), sig.globalSignature.size()))
        return std::nullopt;
    return sig;
}

bool TrustedCommentNamesVersion(std::string_view comment, std::string_view version) {
    constexpr std::string_view kBlanks = " \t";
    // An empty version would otherwise match a bare "version:" field, and one containing blanks
    // could never equal a single field.
    if (version.empty() || version.find_first_of(kBlanks) != std::string_view::npos) return false;
    std::size_t pos = 0;
    while (pos < comment.size()) {
        const std::size_t start = comment.find_first_not_of(kBlanks, pos);
        if (start == std::string_view::npos) break;
        std::size_t end = comment.find_first_of(kBlanks, start);
        if (end == std::string_view::npos) end = comment.size();
        const std::string_view field = comment.substr(start, end - start);
        // The whole rest of the field is compared, not just its beginning: with version "1.2", the
        // field "version:1.20" leaves "1.20" after the 8-character prefix and does not match.
        if (StartsWith(field, "version:") && field.substr(8) == version) return true;
        pos = end;
    }
    return false;
}

std::optional<MinisignHash> HashFileFromStart(int fd) {
    // Rewinding makes the hash cover the whole file wherever the offset stood, for example after
    // writing. The descriptor must be seekable, and its offset is left at the end on success.
    if (!SodiumReady() || ::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    crypto_generichash_state state;
    MinisignHash hash;
    // The null key selects the unkeyed hash, and the 64-byte output size is a parameter of
    // BLAKE2b, so init and final must be given the same one.
    if (crypto_generichash_init(&state, nullptr, 0, hash.size()) != 0) return std::nullopt;
    std::vector<unsigned char> buf(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            // An interrupted read is repeated; another error discards the state, so the hash of a
            // partly read file is never returned.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        crypto_generichash_update(&state, buf.data(), static_cast<unsigned long long>(n));
    }
    if (crypto_generichash_final(&state, hash.data(), hash.size()) != 0) return std::nullopt;
    return hash;
}

namespace {

// A prehashed signature by this key, or why not.
MinisignResult SignedByKey(const MinisignPublicKey& key, const MinisignSignature& sig) {
    if (!SodiumReady()) return MinisignResult::ReadFailed;
    if (sig.algorithm[0] == 'E' && sig.algorithm[1] == 'd') return MinisignResult::LegacySignature;
    if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D') return MinisignResult::BadSignatureFile;
    // The id only tells which key the signature claims. The proof comes from the signature checks
    // that follow.
    if (sig.keyId != key.keyId) return MinisignResult::WrongKeyId;
    return MinisignResult::Ok;
}

MinisignResult CommentSignedForVersion(const MinisignPublicKey& key, const MinisignSignature& sig,
                                       std::string_view version) {
    // The signed message is the 64 signature bytes followed by the comment text, so a 20-byte
    // comment gives 84 bytes. This ties the comment to one signature: a comment moved from another
    // signature file does not verify.
    std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return MinisignResult::CommentMismatch;
    // Only a comment the publisher signed may name the version.
    if (!TrustedCommentNamesVersion(sig.trustedComment, version)) return MinisignResult::WrongVersion;
    return MinisignResult::Ok;
}

}  // namespace

MinisignResult CheckMinisignSignature(const MinisignPublicKey& key, const MinisignSignature& sig,
                                     std::string_view version) {
    if (const MinisignResult r = SignedByKey(key, sig); r != MinisignResult::Ok) return r;
    return CommentSignedForVersion(key, sig, version);
}

MinisignResult CheckMinisignSignature(std::string_view publicKeyText, std::string_view signatureText,
                                     std::string_view version) {
    const auto key = ParseMinisignPublicKey(publicKeyText);
    if (!key) return MinisignResult::BadKey;
    const auto sig = ParseMinisignSignature(signatureText);
    if (!sig) return MinisignResult::BadSignatureFile;
    return CheckMinisignSignature(*key, *sig, version);
}

MinisignResult VerifyMinisignHash(const MinisignHash& fileHash, const MinisignPublicKey& key,
                                  const MinisignSignature& sig, std::string_view version) {
    if (const MinisignResult r = SignedByKey(key, sig); r != MinisignResult::Ok) return r;
    // The signed message is the 64-byte hash itself, not the file's bytes. This runs before the
    // comment check, so a changed file reports FileMismatch even if the version is wrong too.
    if (crypto_sign_verify_detached(sig.signature.data(), fileHash.data(), fileHash.size(),
                                    key.key.data()) != 0)
        return MinisignResult::FileMismatch;
    return CommentSignedForVersion(key, sig, version);
}

MinisignResult VerifyMinisignFile(int fd, std::string_view publicKeyText,
                                  std::string_view signatureText, std::string_view version) {
    const auto key = ParseMinisignPublicKey(publicKeyText);
    if (!key) return MinisignResult::BadKey;
    const auto sig = ParseMinisignSignature(signatureText);
    if (!sig) return MinisignResult::BadSignatureFile;
    // Hashing waits until both texts have parsed, so malformed text costs no file read. The
    // descriptor stays open and remains the caller's.
    const auto hash = HashFileFromStart(fd);
    if (!hash) return MinisignResult::ReadFailed;
    return VerifyMinisignHash(*hash, *key, *sig, version);
}

}  // namespace about

// The signature module's entry (about/SignatureModule.h).
extern "C" __attribute__((visibility("default"))) about::MinisignResult drovix_verify_minisign_file(
    int fd, std::string_view publicKeyText, std::string_view signatureText, std::string_view version) {
    return about::VerifyMinisignFile(fd, publicKeyText, signatureText, version);
}

// C linkage keeps the symbol name unmangled for lookup by name, and default visibility exports it
// even when the build hides symbols. The parameters are still C++ types, so both sides must agree
// on the layout of std::string_view and the values of MinisignResult.
extern "C" __attribute__((visibility("default"))) about::MinisignResult drovix_check_minisign_signature(
    std::string_view publicKeyText, std::string_view signatureText, std::string_view version) {
    return about::CheckMinisignSignature(publicKeyText, signatureText, version);
}
