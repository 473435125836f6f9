/*
 * Reads minisign public keys and checks a file's bytes against a signature text. The reader turns
 * the Base64 key line into a key ID and raw Ed25519 key, and the verifier takes that result.
 * Verification goes from the line layout to the decoded size, algorithm and key ID, then the file
 * signature, and last the global signature over the trusted comment. The first failed step returns
 * its message, so the trusted comment reaches the caller only after both signatures match.
 */
#include "minisign.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "crypto.h"
#include "text_lines.h"

namespace pelmor::support {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view legacy_algorithm = "Ed";     // the file itself is signed
constexpr std::string_view prehashed_algorithm = "ED";  // its BLAKE2b-512 digest is signed
constexpr std::size_t public_key_size = 2 + 8 + 32;
constexpr std::size_t signature_size = 2 + 8 + 64;

// A key ID as minisign shows it: the eight bytes read as a little-endian number, in hex without
// leading zeros.
std::string key_id_text(std::string_view id) {
  std::uint64_t value = 0;
  // Runs from the last byte down, so the first byte ends up lowest: 34 12 followed by six zero
  // bytes gives "1234". The cast keeps bytes of 0x80 and above from being sign-extended over the
  // higher bits.
  for (std::size_t i = id.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(id[i]);
  return fmt::format("{:X}", value);
}

}  // namespace

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  const std::size_t key_line = !lines.empty() && lines[0].starts_with("untrusted comment:") ? 1 : 0;
  if (lines.size() <= key_line) return std::unexpected(std::string("The public key has no key line."));
  const auto bytes = decode_base64(lines[key_line]);
  if (!bytes) return std::unexpected(std::string("The public key's key line is not Base64."));
  if (bytes->size() != public_key_size) {
    return std::unexpected(
        fmt::format("The public key holds {} bytes; a minisign public key holds {}.", bytes->size(), public_key_size));
  }
  // The key must be marked "Ed" even when it checks prehashed signatures; only the signature's own
  // mark selects the prehashed form.
  if (!bytes->starts_with(legacy_algorithm)) {
    return std::unexpected(std::string("The public key is for an unknown signature algorithm."));
  }
  MinisignPublicKey key;
  // The size check above guarantees 42 bytes: 2 of algorithm, 8 of key ID, and 32 of key from
  // offset 10.
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  key.key = bytes->substr(10);
  return key;
}

std::expected<std::string, std::string> verify_minisign_signature(std::string_view data,
                                                                  std::string_view signature_text,
                                                                  const MinisignPublicKey& key) {
  const auto lines = split_lines(signature_text);
  if (lines.size() < 4)
    return std::unexpected(std::string("The signature does not have the four lines of a minisign signature."));
  if (!lines[0].starts_with(untrusted_prefix)) {
    return std::unexpected(std::string("The signature's first line is not an untrusted comment."));
  }
  if (!lines[2].starts_with(trusted_prefix)) {
    return std::unexpected(std::string("The signature's third line is not a trusted comment."));
  }
  const auto signature = decode_base64(lines[1]);
  if (!signature) return std::unexpected(std::string("The signature line is not Base64."));
  if (signature->size() != signature_size) {
    return std::unexpected(
        fmt::format("The signature holds {} bytes; a minisign signature holds {}.", signature->size(), signature_size));
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm != legacy_algorithm && algorithm != prehashed_algorithm) {
    return std::unexpected(std::string("The signature uses an unknown signature algorithm."));
  }
  const std::string_view key_id = std::string_view(*signature).substr(2, 8);
  const std::string_view expected_id(key.key_id.data(), key.key_id.size());
  // A differing ID gets its own message, naming both keys, before any signature is computed.
  if (key_id != expected_id) {
    return std::unexpected(fmt::format("The signature was made with key {}, not with the trusted key {}.",
                                       key_id_text(key_id), key_id_text(expected_id)));
  }
  const std::string_view file_signature = std::string_view(*signature).substr(10);
  const bool matches = algorithm == prehashed_algorithm
                           ? ed25519_signature_matches(key.key, blake2b_512(data), file_signature)
                           : ed25519_signature_matches(key.key, data, file_signature);
  if (!matches) return std::unexpected(std::string("The signature does not match the file."));

  const std::string_view trusted_comment = lines[2].substr(trusted_prefix.size());
  const auto global_signature = decode_base64(lines[3]);
  if (!global_signature) return std::unexpected(std::string("The global signature line is not Base64."));
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix,
  // so a comment moved from another signature fails here.
  if (!ed25519_signature_matches(key.key, std::string(file_signature) + std::string(trusted_comment),
                                 *global_signature)) {
    return std::unexpected(std::string("The signature's trusted comment does not match its global signature."));
  }
  return std::string(trusted_comment);
}

}  // namespace pelmor::support
