// The ID-token check with keys made here: each rule of the token's header, signature and claims.
#include "ai/chatgpt/id_token.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/crypto.h"
#include "token_signer.h"

namespace pelmor::ai::chatgpt {
namespace {

using test::TokenSigner;

// A fixed time instead of the clock, so that the cases at 5 and 6 seconds fall exactly on either
// side of the limit.
constexpr std::uint64_t the_now = 1'800'000'000;
constexpr std::string_view the_issuer = "https://issuer.test";
constexpr std::string_view the_client = "client-1";
constexpr std::string_view the_nonce = "nonce-1";

const IdentityExpectation expectation{
    .issuer = the_issuer, .client_id = the_client, .nonce = the_nonce, .now = the_now};

// Built from the same constants as expectation, so these claims pass as they are and a case that
// changes one of them tests that one rule.
nlohmann::json good_claims() {
  return {{"iss", the_issuer},     {"aud", the_client},  {"sub", "user-1"},         {"iat", the_now},
          {"exp", the_now + 3600}, {"nonce", the_nonce}, {"email", "a@example.com"}};
}

struct Keys {
  TokenSigner rsa{TokenSigner::Kind::rsa, "rsa-1"};
  TokenSigner ec{TokenSigner::Kind::p256, "ec-1"};
  nlohmann::json set() const { return {{"keys", nlohmann::json::array({rsa.jwk(), ec.jwk()})}}; }
};

// Made once, at the first call, and shared by the tests, since making an RSA key is slow.
const Keys& keys() {
  static const Keys made;
  return made;
}

// Both tokens are checked against the same set of two keys, so the right key has to be picked by
// the token's kid.
TEST(IdToken, Rs256AndEs256TokensPassAndGiveTheirClaims) {
  for (const TokenSigner* signer : {&keys().rsa, &keys().ec}) {
    const auto identity = validate_identity(signer->token(good_claims()), keys().set(), expectation);
    ASSERT_TRUE(identity) << signer->kid();
    EXPECT_EQ(identity->sub, "user-1");
    EXPECT_EQ(identity->email, "a@example.com");
    EXPECT_EQ(identity->iat, the_now);
  }
}

// The token is made by a function, so it is built inside the loop, where the trace already names
// its case. passes is false unless a case says otherwise.
struct TokenCase {
  std::string name;
  std::function<std::string()> token;
  bool passes = false;
};

// Signs after the change, so the signature is good and a refusal can come only from the changed
// claim. Cases that need a bad header or signature build their tokens by hand.
std::string with_claims(const std::function<void(nlohmann::json&)>& change, const TokenSigner& signer = keys().rsa) {
  auto claims = good_claims();
  change(claims);
  return signer.token(claims);
}

// Every refused case must give the same error code, whichever rule it breaks. Times have a leeway
// of 5 seconds both ways: an iat of the_now + 5 passes and the_now + 6 does not, and an exp of
// the_now - 5 passes and the_now - 6 does not.
TEST(IdToken, EveryRuleOfTheHeaderSignatureAndClaimsHolds) {
  const auto& rsa = keys().rsa;
  const auto& ec = keys().ec;
  const std::vector<TokenCase> cases = {
      {"HS256 keyed with the public PEM",
       [&] {
         // The HMAC is correct for its key, the public PEM, so a check that took the algorithm
         // from the header and used the public key as the secret would accept this token.
         const nlohmann::json header = {{"alg", "HS256"}, {"kid", rsa.kid()}};
         const std::string part =
             support::base64url_encode(header.dump()) + "." + support::base64url_encode(good_claims().dump());
         return part + "." + support::base64url_encode(support::hmac_sha256(rsa.public_pem(), part));
       }},
      {"RS512", [&] { return rsa.sign({{"alg", "RS512"}, {"kid", rsa.kid()}}, good_claims()); }},
      {"none", [&] { return test::assemble_token({{"alg", "none"}, {"kid", rsa.kid()}}, good_claims(), ""); }},
      {"ES256 with a DER signature",
       [&] { return ec.sign({{"alg", "ES256"}, {"kid", ec.kid()}}, good_claims(), true); }},
      {"RS256 naming the EC key", [&] { return rsa.sign({{"alg", "RS256"}, {"kid", ec.kid()}}, good_claims()); }},
      {"no kid", [&] { return rsa.sign({{"alg", "RS256"}}, good_claims()); }},
      {"unknown kid", [&] { return rsa.sign({{"alg", "RS256"}, {"kid", "other"}}, good_claims()); }},
      {"crit header",
       [&] { return rsa.sign({{"alg", "RS256"}, {"kid", rsa.kid()}, {"crit", {"exp"}}}, good_claims()); }},
      {"signature of other claims",
       [&] {
         const std::string real = rsa.token(good_claims());
         // Header and claims come from the token for user-2 and the signature from the one for
         // user-1. Both are well formed, so only verifying the signature over these very bytes
         // finds the mismatch.
         const std::string other = with_claims([](auto& c) { c["sub"] = "user-2"; });
         return other.substr(0, other.rfind('.')) + real.substr(real.rfind('.'));
       }},
      {"two parts",
       [&] {
         const auto t = rsa.token(good_claims());
         // Drops the last dot along with the signature.
         return t.substr(0, t.rfind('.'));
       }},
      {"iat 5 s ahead", [] { return with_claims([](auto& c) { c["iat"] = the_now + 5; }); }, true},
      {"iat 6 s ahead", [] { return with_claims([](auto& c) { c["iat"] = the_now + 6; }); }},
      {"exp 5 s past", [] { return with_claims([](auto& c) { c["exp"] = the_now - 5; }); }, true},
      {"exp 6 s past", [] { return with_claims([](auto& c) { c["exp"] = the_now - 6; }); }},
      {"nbf 5 s ahead", [] { return with_claims([](auto& c) { c["nbf"] = the_now + 5; }); }, true},
      {"nbf 6 s ahead", [] { return with_claims([](auto& c) { c["nbf"] = the_now + 6; }); }},
      {"no exp", [] { return with_claims([](auto& c) { c.erase("exp"); }); }},
      {"other issuer", [] { return with_claims([](auto& c) { c["iss"] = "https://issuer.test/"; }); }},
      {"other audience", [] { return with_claims([](auto& c) { c["aud"] = "client-2"; }); }},
      {"audience list with azp",
       [] {
         // A list of several audiences passes when azp names the client. The cases after this one
         // show that a list of one needs no azp, that a longer list without it is refused, and
         // that a wrong azp is refused even beside a single audience.
         return with_claims([](auto& c) {
           c["aud"] = {"x", the_client};
           c["azp"] = the_client;
         });
       },
       true},
      {"audience of one entry", [] { return with_claims([](auto& c) { c["aud"] = {the_client}; }); }, true},
      {"audience list without azp", [] { return with_claims([](auto& c) { c["aud"] = {"x", the_client}; }); }},
      {"other azp", [] { return with_claims([](auto& c) { c["azp"] = "client-2"; }); }},
      {"wrong nonce", [] { return with_claims([](auto& c) { c["nonce"] = "nonce-2"; }); }},
      {"empty sub", [] { return with_claims([](auto& c) { c["sub"] = ""; }); }},
      {"ES256 iat 6 s ahead", [&] { return with_claims([](auto& c) { c["iat"] = the_now + 6; }, ec); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto identity = validate_identity(c.token(), keys().set(), expectation);
    if (c.passes) {
      EXPECT_TRUE(identity);
    } else {
      // Must be an ASSERT, because reading error() from a result that holds a value is undefined.
      ASSERT_FALSE(identity);
      EXPECT_EQ(identity.error().code, error_code::chat_gpt_identity_invalid);
    }
  }
}

// The key is the one that signed the token and its numbers are left alone, so the refusal must
// come from the changed use, alg or kty.
TEST(IdToken, AKeyIsUsedOnlyWhenItsDescriptionFitsTheAlgorithm) {
  const std::string token = keys().rsa.token(good_claims());
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, nlohmann::json>>{{"use", "enc"}, {"alg", "RS512"}, {"kty", "EC"}}) {
    SCOPED_TRACE(key);
    auto jwk = keys().rsa.jwk();
    jwk[key] = value;
    EXPECT_FALSE(validate_identity(token, {{"keys", {jwk}}}, expectation));
  }
  // The first key of the kid is the one taken.
  auto wrong = keys().ec.jwk();
  // The EC key now stands first under the RSA key's kid. The right key follows it, and the token
  // must still be refused instead of trying the next match.
  wrong["kid"] = keys().rsa.kid();
  EXPECT_FALSE(validate_identity(token, {{"keys", {wrong, keys().rsa.jwk()}}}, expectation));
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
