/*
 * Generates an RSA or P-256 key for each signer and issues JSON Web Tokens signed with it, along
 * with the public half as a JWK or PEM for whoever verifies them. token() fills in the usual
 * header and hands over to sign(), which accepts any header and claims. assemble_token() joins the
 * same three parts around a signature given by the caller, with no key involved. A failure to
 * generate a key or to sign aborts the process.
 */
#include "token_signer.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>

#include "support/crypto.h"

namespace pelmor::test {

struct TokenSigner::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

// OpenSSL allocates the number because the pointer starts null, and it is freed here. The bytes
// are big-endian without leading zeros, as a JWK wants them: the exponent 65537 gives 01 00 01.
std::string bignum_bytes(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) std::abort();
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  return bytes;
}

// Keeps leading zeros: about one value in 256 fits in 31 bytes, and would otherwise shorten the
// signature.
std::string padded(const BIGNUM* number) {
  std::string bytes(32, '\0');
  BN_bn2binpad(number, reinterpret_cast<unsigned char*>(bytes.data()), 32);
  return bytes;
}

}  // namespace

std::string assemble_token(const nlohmann::json& header, const nlohmann::json& claims, std::string_view signature) {
  return support::base64url_encode(header.dump()) + "." + support::base64url_encode(claims.dump()) + "." +
         support::base64url_encode(signature);
}

TokenSigner::TokenSigner(Kind kind, std::string kid)
    : kind_(kind), kid_(std::move(kid)), key_(std::make_unique<Key>()) {
  // The key size is read as a variadic argument, so it must be passed as a size_t; a plain int
  // would have the wrong type.
  key_->pkey = kind == Kind::rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                                 : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!key_->pkey) std::abort();
}

// Defined here, where Key is complete, as the unique_ptr needs to delete it.
TokenSigner::~TokenSigner() = default;

nlohmann::json TokenSigner::jwk() const {
  if (kind_ == Kind::rsa) {
    return {{"kty", "RSA"},
            {"kid", kid_},
            {"use", "sig"},
            {"alg", "RS256"},
            {"n", support::base64url_encode(bignum_bytes(key_->pkey, OSSL_PKEY_PARAM_RSA_N))},
            {"e", support::base64url_encode(bignum_bytes(key_->pkey, OSSL_PKEY_PARAM_RSA_E))}};
  }
  // An uncompressed P-256 point: one format byte, then x and y at 32 bytes each, so x starts at 1
  // and y at 33.
  unsigned char point[65];
  size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(key_->pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
      length != 65) {
    std::abort();
  }
  const std::string bytes(reinterpret_cast<const char*>(point), length);
  return {{"kty", "EC"},
          {"kid", kid_},
          {"crv", "P-256"},
          {"x", support::base64url_encode(bytes.substr(1, 32))},
          {"y", support::base64url_encode(bytes.substr(33, 32))}};
}

std::string TokenSigner::public_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key_->pkey);
  char* data = nullptr;
  // data points into the BIO's own buffer, so it is copied before the BIO is freed.
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

std::string TokenSigner::sign(const nlohmann::json& header, const nlohmann::json& claims, bool der_signature) const {
  const std::string signed_part =
      support::base64url_encode(header.dump()) + "." + support::base64url_encode(claims.dump());
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  size_t length = 0;
  // With a null output the second call only reports the largest possible length. The real
  // signature can be shorter, as DER varies in size, hence the resize below.
  if (EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_->pkey) != 1 ||
      EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(signed_part.data()),
                     signed_part.size()) != 1) {
    std::abort();
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) != 1) {
    std::abort();
  }
  EVP_MD_CTX_free(context);
  signature.resize(length);
  // OpenSSL gives ECDSA signatures in DER, but ES256 wants r and s side by side, 64 bytes in all.
  // der_signature keeps the DER form.
  if (kind_ == Kind::p256 && !der_signature) {
    // A pointer of its own, because d2i_ECDSA_SIG moves it past what it has read.
    const auto* der = reinterpret_cast<const unsigned char*>(signature.data());
    ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, static_cast<long>(signature.size()));
    signature = padded(ECDSA_SIG_get0_r(parsed)) + padded(ECDSA_SIG_get0_s(parsed));
    ECDSA_SIG_free(parsed);
  }
  return signed_part + "." + support::base64url_encode(signature);
}

std::string TokenSigner::token(const nlohmann::json& claims) const {
  return sign({{"alg", kind_ == Kind::rsa ? "RS256" : "ES256"}, {"kid", kid_}, {"typ", "JWT"}}, claims);
}

}  // namespace pelmor::test
