#pragma once
// The sign-in of a ChatGPT account: the authorisation-code flow with PKCE (S256) through the
// user's browser and a loopback callback, the code exchange at the issuer's token endpoint, the
// check of the ID token against the issuer's published keys, and the records the account store
// keeps. Also the revocation of a refresh token at sign-out, and the token answer's handling that
// the refresh shares.
//
// Codes, tokens, the verifier and ID tokens never appear in an error: a refused token request
// carries only its status, the issuer's error code and its request id, each redacted.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_error.h"
#include "ai/chatgpt/account_records.h"
#include "ai/chatgpt/callback_listener.h"
#include "ai/chatgpt/id_token.h"
#include "support/http_client.h"
#include "support/record_description.h"

namespace pelmor::ai::chatgpt {

inline constexpr std::string_view sign_in_scope =
    "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";
inline constexpr std::string_view agent_name = "Pelmor";

// Whom the sign-in talks to: an "https" origin of scheme and host (a port only in tests), and the
// API base URL the tokens are asked for.
struct Issuer {
  std::string origin;
  std::string resource;
};

// The issuer built into the program.
Issuer official_issuer();

// The waits of a sign-in and of a revocation; tests scale them down.
struct SignInWaits {
  CallbackWaits callback{};
  std::chrono::milliseconds revocation_backoff{200};  // doubled after each failed attempt
  std::chrono::milliseconds revocation_timeout{std::chrono::seconds(10)};
};

// What every call here reaches the issuer with: the AI runtime's client (no redirects, its
// certificate authorities), the issuer, and the waits.
struct IssuerAccess {
  const support::HttpClient& client;
  Issuer issuer;
  SignInWaits waits{};
};

struct Discovery {
  std::string issuer;
  std::string jwks_uri;
  std::optional<std::string> revocation_endpoint;
};

struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
  std::string token_type;
  std::uint64_t expires_in = 0;
  std::optional<std::string> scope;
  std::optional<std::uint64_t> earliest_refresh_at;
};

constexpr auto json_description(std::type_identity<Discovery>) {
  return support::record<Discovery>("Discovery", support::field("issuer", &Discovery::issuer),
                                    support::field("jwks_uri", &Discovery::jwks_uri),
                                    support::field("revocation_endpoint", &Discovery::revocation_endpoint,
                                                   support::FieldRules{.read = support::ReadRule::optional}));
}

constexpr auto json_description(std::type_identity<TokenResponse>) {
  constexpr support::FieldRules absent_is_none{.read = support::ReadRule::optional};
  constexpr support::FieldRules absent_is_default{.read = support::ReadRule::defaulted};
  return support::record<TokenResponse>(
      "TokenResponse", support::field("access_token", &TokenResponse::access_token, absent_is_default),
      support::field("refresh_token", &TokenResponse::refresh_token, absent_is_none),
      support::field("id_token", &TokenResponse::id_token, absent_is_none),
      support::field("token_type", &TokenResponse::token_type, absent_is_default),
      support::field("expires_in", &TokenResponse::expires_in, absent_is_default),
      support::field("scope", &TokenResponse::scope, absent_is_none),
      support::field("earliest_refresh_at", &TokenResponse::earliest_refresh_at, absent_is_none));
}

// One attempt's values; they live only as long as the attempt.
struct Attempt {
  std::string state;
  std::string nonce;
  std::string code_verifier;
  std::string redirect_uri;
  std::string client_id;
};

// Opens a URL in the desktop's default browser; false when it could not.
using BrowserOpener = std::function<bool(const std::string& url)>;

// What the caller knows of an account signed in again.
struct PreviousAccount {
  const Registration* registration = nullptr;
  const Tokens* tokens = nullptr;
  bool reconsent = false;
};

struct SignIn {
  Registration registration;
  Tokens tokens;
};

// 32 bytes of the system's random source as unpadded base64url (43 characters).
std::expected<std::string, AiError> random_value();

// The unpadded base64url SHA-256 of the verifier.
std::string code_challenge(std::string_view code_verifier);

std::expected<std::string, AiError> authorisation_url(const Issuer& issuer, const Attempt& attempt,
                                                      std::string_view host_id, const PreviousAccount& previous);

// Whether `url` lies at the issuer's origin exactly, with no user, password or fragment.
bool official_auth_url(const Issuer& issuer, std::string_view url);

// The JSON document at `url` (an object), fetched anew.
std::expected<nlohmann::json, AiError> json_response(const IssuerAccess& access, const std::string& url);

std::expected<Discovery, AiError> discovery(const IssuerAccess& access);

// Posts the pairs in order to the token endpoint and reads its answer.
std::expected<TokenResponse, AiError> token_request(const IssuerAccess& access,
                                                    const std::vector<std::pair<std::string, std::string>>& pairs,
                                                    std::stop_token stop = {});

// Checks the ID token against the issuer's key set, fetching the set a second time when the first
// lacks the token's key.
std::expected<Identity, AiError> verify_identity(const IssuerAccess& access, std::string_view id_token,
                                                 std::string_view client_id, std::string_view nonce);

std::expected<Tokens, AiError> into_tokens(TokenResponse answer, const Tokens* previous);

// The whole sign-in, blocking its thread: the browser is opened through `open_browser` and the
// callback awaited on a loopback listener of each attempt.
std::expected<SignIn, AiError> authorise(const IssuerAccess& access, std::string_view message,
                                         const BrowserOpener& open_browser, std::string_view host_id,
                                         std::stop_token stop, const PreviousAccount& previous = {});

// Asks the issuer to revoke the refresh token; whether it confirmed. Never fails otherwise.
bool revoke(const IssuerAccess& access, std::string_view refresh_token, std::string_view client_id);

}  // namespace pelmor::ai::chatgpt
