#pragma once
// Digests, encodings and signature checks on OpenSSL: MD5, SHA-256, HMAC-SHA-256, Base64,
// BLAKE2b-512 and Ed25519.

#include <optional>
#include <string>
#include <string_view>

namespace pelmor::support {

// The 16-byte MD5 digest of the bytes.
std::string md5(std::string_view bytes);
// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

// The 32-byte SHA-256 digest of the bytes.
std::string sha256(std::string_view bytes);
// The 32-byte HMAC-SHA-256 of `message` under `key`.
std::string hmac_sha256(std::string_view key, std::string_view message);
// Lower-case hexadecimal digits of the bytes, two for each.
std::string hex_lower(std::string_view bytes);

// Base64 with the standard alphabet, padded with "=".
std::string base64_encode(std::string_view bytes);

// The bytes that `text` spells in standard Base64 (padded to a multiple of four, no blanks), or
// nothing when it is not such a text.
std::optional<std::string> decode_base64(std::string_view text);

// The 64-byte BLAKE2b-512 digest of `bytes`.
std::string blake2b_512(std::string_view bytes);

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` by `public_key` (32 bytes).
bool ed25519_signature_matches(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace pelmor::support
