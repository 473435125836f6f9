#pragma once
// The pieces of the OpenRouter sign-in that obtains an API key through the system browser: the
// PKCE pair, the authorisation page's address, the loopback listener that waits for "/callback"
// and the small HTML page the browser is shown there. The code, the verifier and the key never
// appear in an error.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ai/ai_error.h"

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

// The callback page showing `message`, a whole HTML document. Its policy allows no script.
std::string callback_page(std::string_view message);

// The waits of the listener; tests shorten them.
struct CallbackWaits {
  std::chrono::milliseconds limit{std::chrono::seconds(120)};  // the whole wait
  std::chrono::milliseconds read_timeout{std::chrono::seconds(2)};
};

// The attempt's listener on 127.0.0.1, on a port the system chooses, serving from the moment it
// opens, until a request for the attempt's callback path ("/callback/<state>") decides the sign-in.
// Every other request (another path or state, another method, a malformed, over-long or non-UTF-8
// request, a head that stalls) gets a 404 and the wait goes on; a connection that sends nothing is
// closed unanswered, as browsers open spare connections that may never carry a request. Once the
// callback decided, every later request gets the 404.
class CallbackListener {
 public:
  // "openRouterOAuthUnavailable" when no port can be listened on.
  static std::expected<CallbackListener, AiError> open(std::string state, std::string message,
                                                       const CallbackWaits& waits = {});

  CallbackListener(CallbackListener&& other) noexcept;
  CallbackListener& operator=(CallbackListener&& other) noexcept;
  ~CallbackListener();

  std::uint16_t port() const;

  // Waits for the attempt's callback and gives its code: "openRouterOAuthDenied" for an "error"
  // parameter, "openRouterOAuthInvalidCallback" for not exactly one acceptable "code",
  // "openRouterOAuthTimedOut" after the limit. The listener is closed when this returns.
  std::expected<std::string, AiError> wait();

  struct Attempt;

 private:
  explicit CallbackListener(std::unique_ptr<Attempt> attempt);

  std::unique_ptr<Attempt> attempt_;
};

}  // namespace pelmor::ai::openrouter_oauth
