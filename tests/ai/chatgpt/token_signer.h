#pragma once
// Keys made for the test and the ID tokens they sign: an RSA key for RS256, a P-256 key for ES256,
// their JWKs, and tokens built from a header and claims given as JSON.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor::test {

class TokenSigner {
 public:
  enum class Kind { rsa, p256 };
  TokenSigner(Kind kind, std::string kid);
  ~TokenSigner();
  TokenSigner(const TokenSigner&) = delete;
  TokenSigner& operator=(const TokenSigner&) = delete;

  const std::string& kid() const { return kid_; }
  // The public key as a JWK with its "kid".
  nlohmann::json jwk() const;
  // The public key as PEM, for a token that tries to pass it off as an HMAC secret.
  std::string public_pem() const;
  // header.claims.signature, the signature made with this key over SHA-256 (RS256 or ES256 in the
  // JOSE form; `der_signature` keeps OpenSSL's DER form of an ECDSA signature).
  std::string sign(const nlohmann::json& header, const nlohmann::json& claims, bool der_signature = false) const;
  // A token with this key's algorithm and kid.
  std::string token(const nlohmann::json& claims) const;

 private:
  Kind kind_;
  std::string kid_;
  struct Key;
  std::unique_ptr<Key> key_;
};

// header.claims with the given signature bytes, all base64url.
std::string assemble_token(const nlohmann::json& header, const nlohmann::json& claims, std::string_view signature);

}  // namespace pelmor::test
