#pragma once
// The pieces of the OpenRouter sign-in that obtains an API key through the system browser: the
// PKCE pair, the authorisation page's address, the wait on the loopback listener for "/callback"
// and the small HTML page the browser is shown there. The code, the verifier and the key never
// appear in an error.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "support/loopback_socket.h"

namespace pelmor::ai::openrouter_oauth {

// Fixed by the build: a setting would let the key exchange, which returns an API key, go anywhere.
inline constexpr std::string_view authorisation_page = "https://openrouter.ai/auth";
inline constexpr std::string_view official_origin = "https://openrouter.ai";
inline constexpr std::string_view key_exchange_path = "/api/v1/auth/keys";
inline constexpr std::string_view callback_path = "/callback";

struct PkcePair {
  std::string verifier;   // 43 base64url characters of 32 random bytes; a secret
  std::string challenge;  // the unpadded base64url SHA-256 of the verifier
};

// "openRouterOAuthUnavailable" when the random source fails.
std::expected<PkcePair, AiError> create_pkce_pair();

// The attempt's own secret part of the callback path: 43 base64url characters of 32 random bytes;
// "openRouterOAuthUnavailable" when the random source fails.
std::expected<std::string, AiError> create_state();

// "http://127.0.0.1:<port>/callback/<state>". The state is in the path, not the query, so that the
// issuer's "?code=" lands after it whatever it does with a query already there.
std::string callback_address(std::uint16_t port, std::string_view state);

// The authorisation page with callback_url, code_challenge and code_challenge_method=S256.
std::expected<std::string, AiError> authorisation_url(std::string_view callback, std::string_view challenge);

// "&", "<", ">", '"' and "'" as entities, "&" first, so each is escaped exactly once.
std::string escape_html(std::string_view text);

// The whole HTTP answer of the callback page showing `message`. Its policy allows no script.
std::string callback_page(std::string_view message);

// Writes the callback page; a failure to write is no fault of the sign-in.
void write_callback_page(const support::Socket& connection, std::string_view message);

// The waits of the listener; tests shorten them.
struct CallbackWaits {
  std::chrono::milliseconds limit{std::chrono::seconds(120)};  // the whole wait
  std::chrono::milliseconds idle_pause{25};                    // between looks for a connection
  std::chrono::milliseconds read_timeout{std::chrono::seconds(2)};
};

// Serves the listener until a request for the attempt's callback path ("/callback/<state>")
// decides the sign-in, and gives its code. Every other request (another path or state, another
// method, a malformed or non-UTF-8 head) gets a 404 and the wait goes on; a connection that stalls,
// closes before its request head is whole or sends one over 16 KiB is closed unanswered and the
// wait goes on too, as browsers open spare connections that may never carry a request. Only the
// attempt's callback or the limit ends the wait: "openRouterOAuthDenied" for an "error" parameter,
// "openRouterOAuthInvalidCallback" for not exactly one acceptable "code", "openRouterOAuthTimedOut"
// after the limit. The listener is closed when this returns.
std::expected<std::string, AiError> wait_for_callback(support::Socket listener, std::string_view state,
                                                      std::string_view message, const CallbackWaits& waits = {});

}  // namespace pelmor::ai::openrouter_oauth
