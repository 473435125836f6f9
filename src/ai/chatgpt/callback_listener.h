#pragma once
// The loopback endpoint that the browser reaches at the end of a ChatGPT sign-in: the wait on the
// attempt's listener for "/auth/callback", the test of what the callback carries against the
// attempt, and the short plain-text page written back. The answers are written byte for byte here,
// as the browser's page and the 404 are fixed.

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "support/loopback_socket.h"
#include "support/url.h"

namespace pelmor::ai::chatgpt {

inline constexpr std::string_view callback_path = "/auth/callback";
inline constexpr std::string_view placeholder_client_id = "dynamic_agent_client";

// The waits of the listener; tests scale them down.
struct CallbackWaits {
  std::chrono::milliseconds limit{std::chrono::seconds(600)};  // the whole wait
  std::chrono::milliseconds idle_pause{25};                    // between looks for a connection
  std::chrono::milliseconds io_timeout{std::chrono::seconds(1)};
};

// What an accepted callback gives the code exchange.
struct CallbackResult {
  std::string code;
  std::string client_id;  // the issuer's when the placeholder was in use, else the one in use
};

// The decoded value of the query parameter `name`: none when absent (or there is no query),
// "chatGptInvalidCallback" when it occurs more than once.
std::expected<std::optional<std::string>, AiError> parse_callback(const support::Url& url, std::string_view name);

// 1 to 4,096 bytes without a control character, else none.
std::optional<std::string> authorisation_code_filter(std::optional<std::string> value);
// 1 to 256 bytes without a control character and not the placeholder, else none.
std::optional<std::string> callback_client_id_filter(std::optional<std::string> value);

// Serves the listener until a connection asks for the callback path with the attempt's state
// (once, exactly), answers that one with `message` (200 when accepted, 400 when refused) and gives
// the outcome. A callback without that state gets a 400 with `message` and other requests a 404,
// and the wait goes on; peers off the loopback are closed unanswered. Only that callback, a stop
// or the limit ends the wait; the listener is closed when this returns.
std::expected<CallbackResult, AiError> wait_for_callback(support::Socket listener, std::string_view state,
                                                         std::string_view client_id, std::string_view message,
                                                         std::stop_token stop, const CallbackWaits& waits = {});

}  // namespace pelmor::ai::chatgpt
