#pragma once
// Minisign signatures: a public key file, a signature file and the check of a file's bytes
// against both. A signature signs the file (or, in the default prehashed form, its BLAKE2b-512
// digest) with Ed25519, and a second, global signature binds the trusted comment to it.

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace pelmor::support {

struct MinisignPublicKey {
  std::array<char, 8> key_id{};
  std::string key;  // the 32 bytes of the Ed25519 key
};

// The key of a public key file's text (its untrusted comment line, then the Base64 key line), or
// of the key line alone.
std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text);

// Checks `data` against the text of a signature file with `key`; on success, the signature's
// trusted comment (what follows "trusted comment: " on its third line).
std::expected<std::string, std::string> verify_minisign_signature(std::string_view data,
                                                                  std::string_view signature_text,
                                                                  const MinisignPublicKey& key);

}  // namespace pelmor::support
