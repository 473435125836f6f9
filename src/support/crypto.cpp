/*
 * Wraps OpenSSL and getrandom in functions that take and return plain byte strings and keep no
 * state between calls. The digests share digest_of, and the two Base64 decoders share
 * base64_value. Sealing and opening both take a context from gcm_context and feed it through
 * gcm_update, associated data first and text second, before the tag is read or checked. Input that
 * cannot be used gives an empty optional or false, a failure of the random source gives its error
 * code, and a failed digest or MAC ends the program.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace pelmor::support {
namespace {

// These deleters let an early return free its OpenSSL object without a cleanup path of its own.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

unsigned char* writable_bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// The value of a Base64 letter of the standard alphabet, or of the URL-safe one, -1 for anything else.
int base64_value(char c, bool url_safe = false) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url_safe ? '-' : '+')) return 62;
  if (c == (url_safe ? '_' : '/')) return 63;
  return -1;
}

// A cipher context set up for AES-256-GCM with the key and a 12-byte nonce.
CipherContext gcm_context(std::string_view key, std::string_view nonce, bool encrypt) {
  // The sizes are checked here because EVP_CipherInit_ex takes bare pointers: it would read 32 key
  // bytes even from a shorter key.
  if (key.size() != aes_256_gcm_key_size || nonce.size() != aes_256_gcm_nonce_size) return nullptr;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return nullptr;
  const int done =
      EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce), encrypt ? 1 : 0);
  if (done != 1) return nullptr;
  return context;
}

// Feeds associated data (output null) or text through the context; false when OpenSSL refuses.
bool gcm_update(EVP_CIPHER_CTX* context, unsigned char* out, std::string_view in, int& written) {
  written = 0;
  // EVP_CipherUpdate takes its length as an int, so a longer input is refused before the cast
  // below could change its value.
  if (in.size() > static_cast<std::size_t>(INT_MAX)) return false;
  // An empty text has nothing to encrypt or decrypt; `written` is already 0, so the caller's final
  // step starts at the front of its buffer.
  if (in.empty() && out != nullptr) return true;
  return EVP_CipherUpdate(context, out, &written, bytes_of(in), static_cast<int>(in.size())) == 1;
}

// The digest of the bytes by `type`.
std::string digest_of(std::string_view bytes, const EVP_MD* type) {
  // The buffer fits the largest digest OpenSSL has; `length` then says how much of it counts, for
  // example 16 bytes for MD5 and 64 for BLAKE2b-512.
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, type, nullptr) != 1) {
    std::abort();  // only a broken OpenSSL fails a digest of memory
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

}  // namespace

std::string hex_lower(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index before the table. As
    // unsigned, 0xAF gives 10 and 15, written "af".
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

std::string md5(std::string_view bytes) { return digest_of(bytes, EVP_md5()); }

std::string md5_hex(std::string_view bytes) { return hex_lower(md5(bytes)); }

std::string sha256(std::string_view bytes) { return digest_of(bytes, EVP_sha256()); }

std::string hmac_sha256(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(message), message.size(), mac.data(),
           &length) == nullptr) {
    std::abort();  // only a broken OpenSSL fails a MAC of memory
  }
  return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

std::string base64_encode(std::string_view bytes) {
  // Each started group of three bytes becomes four letters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const std::string_view group = text.substr(at, 4);
    // Padding is looked for in the last group only. An "=" anywhere else, as in "TW=E", reaches
    // base64_value and makes the whole text invalid.
    const std::size_t padding = !last ? 0 : group[3] != '=' ? 0 : group[2] != '=' ? 1 : 2;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4 - padding; ++i) {
      const int value = base64_value(group[i]);
      if (value < 0) return std::nullopt;
      bits = bits << 6 | static_cast<std::uint32_t>(value);
    }
    // Moves the letters to where a full group would have them, so the same shifts below fit every
    // case. "TWE=" gives 0x4D6100, so the bytes 4D 61; "TWF=" gives 0x4D6140, whose low byte is
    // not zero, and is refused.
    bits <<= 6 * padding;
    // The bits that padding leaves over must be zero, so that each text has one meaning only.
    if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) return std::nullopt;
    out += static_cast<char>(bits >> 16 & 0xFF);
    if (padding < 2) out += static_cast<char>(bits >> 8 & 0xFF);
    if (padding < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  // Only these two letters differ between the alphabets, so the standard encoding is rewritten in
  // place.
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> decode_base64url(std::string_view text) {
  // One letter alone carries six bits: less than a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  // The 2 covers a last group cut short: two letters give one byte and three give two.
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int pending = 0;  // bits in `bits` not yet written out
  for (const char c : text) {
    const int value = base64_value(c, true);
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    pending += 6;
    // With "TWE", T leaves 6 bits pending, W makes 12 and writes 4D with 4 left, and E makes 10
    // and writes 61 with 2 left.
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>(bits >> pending & 0xFF);
      // Drops the bits just written, so `bits` stays small however long the text is, and after the
      // loop holds only what the last letter left over.
      bits &= (1U << pending) - 1;
    }
  }
  // The bits the last letter leaves over must be zero, so that each text has one meaning only.
  if (bits != 0) return std::nullopt;
  return out;
}

std::expected<std::string, std::error_code> random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // getrandom may fill less than asked or be interrupted by a signal, so the loop goes on behind
    // the bytes it already has. A count of 0 makes no system call.
    const ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

// The nonce is the caller's to choose and is not part of the result, so the caller must keep it
// for opening. The same nonce must not serve twice under one key, which GCM depends on and nothing
// here can notice.
std::optional<std::string> aes_256_gcm_seal(std::string_view key, std::string_view nonce, std::string_view plaintext,
                                            std::string_view associated_data) {
  const CipherContext context = gcm_context(key, nonce, true);
  if (!context) return std::nullopt;
  int written = 0;
  // GCM takes the associated data before the text. The null output marks it as data that is
  // authenticated but not encrypted.
  if (!gcm_update(context.get(), nullptr, associated_data, written)) return std::nullopt;
  // GCM ciphertext is as long as its plaintext, so the tag starts at plaintext.size(): 5 bytes of
  // text make 21 sealed bytes.
  std::string sealed(plaintext.size() + aes_256_gcm_tag_size, '\0');
  if (!gcm_update(context.get(), writable_bytes_of(sealed), plaintext, written)) return std::nullopt;
  int finished = 0;
  if (EVP_EncryptFinal_ex(context.get(), writable_bytes_of(sealed) + written, &finished) != 1) return std::nullopt;
  // The tag exists only once EVP_EncryptFinal_ex has succeeded, so it is fetched last.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(aes_256_gcm_tag_size),
                          sealed.data() + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<std::string> aes_256_gcm_open(std::string_view key, std::string_view nonce, std::string_view sealed,
                                            std::string_view associated_data) {
  // Keeps the subtraction below from wrapping around. Exactly 16 bytes are accepted here: the tag
  // of an empty plaintext.
  if (sealed.size() < aes_256_gcm_tag_size) return std::nullopt;
  const CipherContext context = gcm_context(key, nonce, false);
  if (!context) return std::nullopt;
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - aes_256_gcm_tag_size);
  // A copy, because EVP_CIPHER_CTX_ctrl wants a pointer to writable memory.
  std::string tag(sealed.substr(ciphertext.size()));
  int written = 0;
  if (!gcm_update(context.get(), nullptr, associated_data, written)) return std::nullopt;
  std::string plaintext(ciphertext.size(), '\0');
  // The bytes written here are not authenticated yet; they leave the function only after the final
  // step has accepted the tag.
  if (!gcm_update(context.get(), writable_bytes_of(plaintext), ciphertext, written)) return std::nullopt;
  // The expected tag must be in the context before EVP_DecryptFinal_ex, which compares it.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1) {
    return std::nullopt;
  }
  int finished = 0;
  // The tag is checked here: a failure means the text, its tag or the associated data differ.
  if (EVP_DecryptFinal_ex(context.get(), writable_bytes_of(plaintext) + written, &finished) != 1) return std::nullopt;
  return plaintext;
}

std::string blake2b_512(std::string_view bytes) { return digest_of(bytes, EVP_blake2b512()); }

bool ed25519_signature_matches(std::string_view public_key, std::string_view message, std::string_view signature) {
  if (public_key.size() != 32 || signature.size() != 64) return false;
  const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(public_key), public_key.size()));
  const DigestContext context(EVP_MD_CTX_new());
  if (!key || !context) return false;
  // No digest is named, because Ed25519 does its own hashing. For the same reason the message goes
  // in whole, through the one-shot EVP_DigestVerify.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // A wrong signature gives 0 and other errors may give a negative number, so only 1 counts as a
  // match.
  return EVP_DigestVerify(context.get(), bytes_of(signature), signature.size(), bytes_of(message), message.size()) == 1;
}

}  // namespace pelmor::support
