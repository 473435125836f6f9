/*
 * Checks a signed identity token against a JSON key set and turns its claims into an Identity. The
 * header names the algorithm and the key; the matching entry of the set becomes an OpenSSL public
 * key, and the signature is verified before the claims are even decoded. The claims must then fit
 * the expected issuer, client, nonce and time. Small helpers read JSON members by type and wrap
 * OpenSSL objects in owning pointers, so the early returns need no clean-up. A failed check of any
 * kind ends in the same error.
 */
#include "ai/chatgpt/id_token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <limits>
#include <memory>
#include <vector>

#include "support/crypto.h"
#include "support/saturating_add.h"
#include "support/strict_json.h"

namespace pelmor::ai::chatgpt {
namespace {

// The clock tolerance of the token's times.
constexpr std::uint64_t leeway_seconds = 5;
// The length of each coordinate of a P-256 key, and also of each half of an ES256 signature.
constexpr std::size_t p256_coordinate_size = 32;
// Claims and headers are small; the limit only bounds what a hostile token can cost.
constexpr std::size_t max_token_depth = 16;

// The only algorithms accepted. The value read from the header also decides which kind of key may
// be used.
enum class Algorithm { rs256, es256 };

// This deleter and the ones below let std::unique_ptr free OpenSSL objects, each with the function
// its type requires.
struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
struct PkeyContextDeleter {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct ParamBuildDeleter {
  void operator()(OSSL_PARAM_BLD* build) const { OSSL_PARAM_BLD_free(build); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct BignumDeleter {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct EcdsaSigDeleter {
  void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};

// The same error for every failed check, so a caller cannot tell which one it was.
AiError invalid_identity() { return ai_error(error_code::chat_gpt_identity_invalid); }

// Gives nothing if the part is not base64url, not strict JSON, nested too deeply or not an object
// at the top level.
std::optional<nlohmann::json> decoded_object(std::string_view part) {
  const auto bytes = support::decode_base64url(part);
  if (!bytes) return std::nullopt;
  auto document = support::parse_strict_json(*bytes, {.max_depth = max_token_depth});
  if (!document || !document->is_object()) return std::nullopt;
  return std::move(*document);
}

// A missing member and one of another type both give nothing. Comparing the result with a text is
// then simply unequal, which the callers use to refuse both cases in one test.
std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Present and a string, or absent or null; a member of another type makes the whole read fail.
std::expected<std::optional<std::string>, AiError> optional_string(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return std::unexpected(invalid_identity());
  return found->get<std::string>();
}

// Accepts only a non-negative integer; a negative number, a fraction or a text counts as missing.
std::optional<std::uint64_t> unsigned_member(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

// A number claim: absent, or a non-negative integer (a negative one lies before every time checked).
std::expected<std::optional<std::int64_t>, AiError> time_claim(const nlohmann::json& claims, std::string_view key) {
  const auto found = claims.find(key);
  // Absence is a success without a value, so callers test the result twice: once for a wrong type,
  // once for a missing claim. Unlike in optional_string, a null is a wrong type here.
  if (found == claims.end()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::unexpected(invalid_identity());
}

// Reads the bytes as a big-endian unsigned number, the order JSON keys and signatures use. The
// result is null if OpenSSL cannot allocate it.
Bignum bignum(std::string_view bytes) {
  return Bignum(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

// Builds a public key from the collected parameters, or gives null. The builder may only refer to
// the numbers and buffers pushed into it, so the caller must keep those alive until this returns.
Pkey key_from_params(const char* type, OSSL_PARAM_BLD* build) {
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(build));
  if (!params) return nullptr;
  std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!context || EVP_PKEY_fromdata_init(context.get()) <= 0) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) return nullptr;
  return Pkey(key);
}

Pkey rsa_key(const nlohmann::json& jwk) {
  if (string_member(jwk, "kty") != "RSA") return nullptr;
  // A missing member, one that is not a string and one that is not base64url all end up as no
  // value, so the single test below covers them.
  const auto n = string_member(jwk, "n").and_then(support::decode_base64url);
  const auto e = string_member(jwk, "e").and_then(support::decode_base64url);
  if (!n || !e || n->empty() || e->empty()) return nullptr;
  const Bignum modulus = bignum(*n);
  const Bignum exponent = bignum(*e);
  std::unique_ptr<OSSL_PARAM_BLD, ParamBuildDeleter> build(OSSL_PARAM_BLD_new());
  if (!modulus || !exponent || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get())) {
    return nullptr;
  }
  return key_from_params("RSA", build.get());
}

Pkey p256_key(const nlohmann::json& jwk) {
  if (string_member(jwk, "kty") != "EC" || string_member(jwk, "crv") != "P-256") return nullptr;
  const auto x = string_member(jwk, "x").and_then(support::decode_base64url);
  const auto y = string_member(jwk, "y").and_then(support::decode_base64url);
  // Both must have their full length, leading zero bytes included. A shorter one would shift the
  // boundary between X and Y in the joined point.
  if (!x || !y || x->size() != p256_coordinate_size || y->size() != p256_coordinate_size) return nullptr;
  // The uncompressed point form: a 0x04 byte, then X and Y, 65 bytes in all.
  const std::string point = "\x04" + *x + *y;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBuildDeleter> build(OSSL_PARAM_BLD_new());
  char group[] = "prime256v1";
  if (!build || !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size())) {
    return nullptr;
  }
  // fromdata checks that the point lies on the curve.
  return key_from_params("EC", build.get());
}

// The key type must fit the algorithm from the token's header, so an RS256 token cannot be checked
// with an EC key, nor an ES256 token with an RSA key.
Pkey verification_key(const nlohmann::json& jwk, Algorithm algorithm) {
  if (!jwk.is_object()) return nullptr;
  const char* const name = algorithm == Algorithm::rs256 ? "RS256" : "ES256";
  // A key may leave out alg and use, but if present they must fit. A member that is not a string
  // is refused as well.
  if (jwk.contains("alg") && string_member(jwk, "alg") != name) return nullptr;
  if (jwk.contains("use") && string_member(jwk, "use") != "sig") return nullptr;
  return algorithm == Algorithm::rs256 ? rsa_key(jwk) : p256_key(jwk);
}

// The DER form OpenSSL checks, from the JOSE form: R and S, 32 bytes each.
std::optional<std::string> der_signature(std::string_view jose) {
  if (jose.size() != 2 * p256_coordinate_size) return std::nullopt;
  std::unique_ptr<ECDSA_SIG, EcdsaSigDeleter> signature(ECDSA_SIG_new());
  Bignum r = bignum(jose.substr(0, p256_coordinate_size));
  Bignum s = bignum(jose.substr(p256_coordinate_size));
  // On success set0 takes over both numbers, so the releases below keep them from being freed
  // twice. On failure they still belong to r and s, which free them.
  if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) return std::nullopt;
  (void)r.release();
  (void)s.release();
  // With a null pointer i2d allocates the buffer itself, and it has to be given back with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_ECDSA_SIG(signature.get(), &der);
  if (length <= 0) return std::nullopt;
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// The signature is in the form OpenSSL expects for the key: DER for ES256, the decoded bytes as
// they are for RS256. Only a result of 1 is a match; 0 and negative values both count as failure.
bool signature_matches(EVP_PKEY* key, std::string_view signed_part, std::string_view signature) {
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
}

// The claim may be one text or an array of them. In an array one match is enough, and entries that
// are not strings are skipped.
bool audience_contains(const nlohmann::json& aud, std::string_view client_id) {
  if (aud.is_string()) return aud.get<std::string>() == client_id;
  if (!aud.is_array()) return false;
  for (const auto& entry : aud) {
    if (entry.is_string() && entry.get<std::string>() == client_id) return true;
  }
  return false;
}

}  // namespace

// Reads the header alone, without checking the signature or the other parts. A text without a dot
// is taken as a header as a whole.
std::optional<nlohmann::json> id_token_header(std::string_view id_token) {
  return decoded_object(id_token.substr(0, id_token.find('.')));
}

std::expected<Identity, AiError> validate_identity(std::string_view id_token, const nlohmann::json& key_set,
                                                   const IdentityExpectation& expected) {
  // Exactly two dots are required: "a.b.c" goes on, while "a.b" and "a.b.c.d" are refused.
  const std::size_t first_dot = id_token.find('.');
  const std::size_t second_dot = first_dot == std::string_view::npos ? first_dot : id_token.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos || id_token.find('.', second_dot + 1) != std::string_view::npos) {
    return std::unexpected(invalid_identity());
  }
  const auto header = decoded_object(id_token.substr(0, first_dot));
  // The crit member lists extensions a reader must understand. None are handled here, so a token
  // that has it is refused.
  if (!header || header->contains("crit")) return std::unexpected(invalid_identity());

  const auto algorithm_name = string_member(*header, "alg");
  Algorithm algorithm;
  if (algorithm_name == "RS256") {
    algorithm = Algorithm::rs256;
  } else if (algorithm_name == "ES256") {
    algorithm = Algorithm::es256;
  } else {
    return std::unexpected(invalid_identity());
  }
  // The token must name its key; there is no fallback to trying each key in the set.
  const auto kid = string_member(*header, "kid");
  if (!kid) return std::unexpected(invalid_identity());

  const auto keys = key_set.is_object() ? key_set.find("keys") : key_set.end();
  if (!key_set.is_object() || keys == key_set.end() || !keys->is_array()) return std::unexpected(invalid_identity());
  const nlohmann::json* jwk = nullptr;
  // The first entry with the kid decides. If it turns out unusable for the algorithm, the token is
  // refused and later entries with the same kid are not tried.
  for (const auto& candidate : *keys) {
    if (candidate.is_object() && string_member(candidate, "kid") == kid) {
      jwk = &candidate;
      break;
    }
  }
  if (!jwk) return std::unexpected(invalid_identity());
  const Pkey key = verification_key(*jwk, algorithm);
  if (!key) return std::unexpected(invalid_identity());

  auto signature = support::decode_base64url(id_token.substr(second_dot + 1));
  if (!signature) return std::unexpected(invalid_identity());
  // An ES256 signature comes as 64 raw bytes and has to be turned into DER first.
  if (algorithm == Algorithm::es256) {
    signature = der_signature(*signature);
    if (!signature) return std::unexpected(invalid_identity());
  }
  // What is signed is the encoded text up to the second dot, including the first one, and not the
  // decoded JSON.
  if (!signature_matches(key.get(), id_token.substr(0, second_dot), *signature))
    return std::unexpected(invalid_identity());

  const auto claims = decoded_object(id_token.substr(first_dot + 1, second_dot - first_dot - 1));
  if (!claims) return std::unexpected(invalid_identity());
  // Only presence is tested here; the types are checked where each claim is read. It also ensures
  // that at("aud") below finds its member.
  for (const char* required : {"exp", "iat", "iss", "aud", "sub"}) {
    if (!claims->contains(required)) return std::unexpected(invalid_identity());
  }
  if (string_member(*claims, "iss") != expected.issuer) return std::unexpected(invalid_identity());
  if (!audience_contains(claims->at("aud"), expected.client_id)) return std::unexpected(invalid_identity());
  // The cap leaves room for adding the leeway to now without overflowing the signed type.
  const auto now = static_cast<std::int64_t>(
      std::min<std::uint64_t>(expected.now, std::numeric_limits<std::int64_t>::max() - leeway_seconds));
  const auto exp = time_claim(*claims, "exp");
  if (!exp || !*exp || **exp + static_cast<std::int64_t>(leeway_seconds) < now)
    return std::unexpected(invalid_identity());
  // This claim may be absent. With now at 1000, a value of 1005 is still accepted and 1006 is
  // refused.
  const auto nbf = time_claim(*claims, "nbf");
  if (!nbf || (*nbf && **nbf > now + static_cast<std::int64_t>(leeway_seconds)))
    return std::unexpected(invalid_identity());

  Identity identity;
  const auto sub = string_member(*claims, "sub");
  const auto iat = unsigned_member(*claims, "iat");
  const auto nonce = string_member(*claims, "nonce");
  const auto email = optional_string(*claims, "email");
  const auto azp = optional_string(*claims, "azp");
  // For email and azp this refuses only a wrong type; their absence is still a success. The nonce
  // is required here although the list of required claims above does not name it.
  if (!sub || !iat || !nonce || !email || !azp) return std::unexpected(invalid_identity());
  identity =
      Identity{.sub = *sub, .aud = claims->at("aud"), .iat = *iat, .nonce = *nonce, .email = *email, .azp = *azp};

  // Ties the token to the sign-in that asked for it: a correctly signed token from another request
  // carries a different nonce.
  if (identity.nonce != expected.nonce) return std::unexpected(invalid_identity());
  if (identity.sub.empty()) return std::unexpected(invalid_identity());
  // An issue time may lie at most the leeway ahead of the clock: with now at 1000, 1005 passes and
  // 1006 does not.
  if (identity.iat > support::saturating_add(expected.now, leeway_seconds)) return std::unexpected(invalid_identity());
  if (identity.azp && *identity.azp != expected.client_id) return std::unexpected(invalid_identity());
  // With two or more audiences the token must say which one it was issued to, and the check above
  // has already made sure that a stated azp is this client. An array with a single entry does not
  // need it.
  if (identity.aud.is_array() && identity.aud.size() >= 2 && !identity.azp) return std::unexpected(invalid_identity());
  return identity;
}

}  // namespace pelmor::ai::chatgpt
