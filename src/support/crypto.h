#pragma once
// Digests, encodings, sealing and signature checks on OpenSSL: MD5, SHA-256, HMAC-SHA-256, Base64,
// AES-256-GCM, BLAKE2b-512 and Ed25519; and the operating system's random source.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// Base64 with the URL-safe alphabet ("-" and "_" for "+" and "/"), without padding.
std::string base64url_encode(std::string_view bytes);

// The bytes that `text` spells in unpadded URL-safe Base64 (no blanks, unused bits zero), or
// nothing when it is not such a text.
std::optional<std::string> decode_base64url(std::string_view text);

// `count` bytes from the kernel's random source; the error is the system's.
std::expected<std::string, std::error_code> random_bytes(std::size_t count);

inline constexpr std::size_t aes_256_gcm_key_size = 32;
inline constexpr std::size_t aes_256_gcm_nonce_size = 12;
inline constexpr std::size_t aes_256_gcm_tag_size = 16;

// The AES-256-GCM ciphertext of `plaintext` followed by its 16-byte tag, which also covers
// `associated_data`; nothing when the key or the nonce has the wrong size.
std::optional<std::string> aes_256_gcm_seal(std::string_view key, std::string_view nonce, std::string_view plaintext,
                                            std::string_view associated_data);
// The plaintext of a text that aes_256_gcm_seal made with the same key, nonce and associated data;
// nothing when it fails authentication or any size is wrong.
std::optional<std::string> aes_256_gcm_open(std::string_view key, std::string_view nonce, std::string_view sealed,
                                            std::string_view associated_data);

// The 64-byte BLAKE2b-512 digest of `bytes`.
std::string blake2b_512(std::string_view bytes);

// Whether `signature` (64 bytes) is the Ed25519 signature of `message` by `public_key` (32 bytes).
bool ed25519_signature_matches(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace pelmor::support
