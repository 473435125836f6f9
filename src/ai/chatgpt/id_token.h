#pragma once
// The check of a ChatGPT sign-in's ID token (a signed JSON Web Token) against the issuer's key set.
// The algorithm comes from our own allow-list, RS256 and ES256, never from the token alone; a key
// is used only when its type and curve fit that algorithm, its "alg" (when given) names it and its
// "use" (when given) is "sig"; a header with "crit" is refused, as no extension is understood.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_error.h"

namespace pelmor::ai::chatgpt {

// The claims of the ID token that the sign-in reads.
struct Identity {
  std::string sub;
  nlohmann::json aud;
  std::uint64_t iat = 0;
  std::string nonce;
  std::optional<std::string> email;
  std::optional<std::string> azp;
};

// What an ID token must match besides its signature.
struct IdentityExpectation {
  std::string_view issuer;  // the issuer origin
  std::string_view client_id;
  std::string_view nonce;
  std::uint64_t now = 0;  // seconds since the epoch
};

// The token's header (its first part), or none when it is not base64url of a JSON object.
std::optional<nlohmann::json> id_token_header(std::string_view id_token);

// The identity the token proves with a key of `key_set` (a JSON Web Key Set); every failure is
// "chatGptIdentityInvalid".
std::expected<Identity, AiError> validate_identity(std::string_view id_token, const nlohmann::json& key_set,
                                                   const IdentityExpectation& expected);

}  // namespace pelmor::ai::chatgpt
