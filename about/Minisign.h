#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Verification of minisign signatures: Ed25519 over the BLAKE2b-512 hash of a file
// ("ED", the prehashed form), with a trusted comment bound by a second signature.
namespace about {

using MinisignKeyId = std::array<std::uint8_t, 8>;
using MinisignHash = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    std::array<std::uint8_t, 2> algorithm{};  // "ED" prehashed, "Ed" legacy
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> globalSignature{};
};

enum class MinisignResult {
    Ok,
    BadKey,             // key text malformed
    BadSignatureFile,   // signature file malformed
    LegacySignature,    // "Ed": the file itself signed, not its hash
    WrongKeyId,
    FileMismatch,       // the file is not the one signed
    CommentMismatch,    // the trusted comment is not the one signed
    WrongVersion,       // the trusted comment names another version
    ReadFailed,
};

// A public key file: an "untrusted comment: " line, then the base64 of "Ed", the key
// id and the 32-byte key. Nothing else but a final line end.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);

// A signature file: an "untrusted comment: " line, the base64 of the algorithm, key id
// and signature, a "trusted comment: " line and the base64 of the global signature.
// Each line may end with LF or CR LF; nothing follows but a final line end.
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text);

// True when one of the trusted comment's blank-separated fields is exactly
// "version:" followed by version. A version with blanks in it is never named.
bool TrustedCommentNamesVersion(std::string_view trustedComment, std::string_view version);

// BLAKE2b-512 of what fd holds from its start, read from that same descriptor.
std::optional<MinisignHash> HashFileFromStart(int fd);

// Everything that can be checked before the file is had: the algorithm is the prehashed
// one, the key id is the key's, the global signature over the signature and trusted
// comment verifies with the key, and the comment names the version.
MinisignResult CheckMinisignSignature(const MinisignPublicKey& key, const MinisignSignature& sig,
                                     std::string_view version);
// The same from the key's and the signature's texts.
MinisignResult CheckMinisignSignature(std::string_view publicKeyText, std::string_view signatureText,
                                     std::string_view version);

// Checks a signature against a file's hash, the key and the version the comment must name.
MinisignResult VerifyMinisignHash(const MinisignHash& fileHash, const MinisignPublicKey& key,
                                  const MinisignSignature& sig, std::string_view version);

// The whole check of a downloaded file: the key's text, the signature text, the file's
// bytes read from fd and the version. Everything that is not Ok fails closed.
MinisignResult VerifyMinisignFile(int fd, std::string_view publicKeyText,
                                  std::string_view signatureText, std::string_view version);

}  // namespace about
