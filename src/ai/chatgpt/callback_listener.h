#pragma once
// The loopback endpoint that the browser reaches at the end of a ChatGPT sign-in: the wait on the
// attempt's listener for "/auth/callback", the test of what the callback carries against the
// attempt, and the short plain-text page written back. The loopback HTTP server does the framing;
// the answers' statuses, headers and bodies are fixed here.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "support/url.h"

namespace pelmor::ai::chatgpt {

inline constexpr std::string_view callback_path = "/auth/callback";
inline constexpr std::string_view placeholder_client_id = "dynamic_agent_client";

// The waits of the listener; tests scale them down.
struct CallbackWaits {
  std::chrono::milliseconds limit{std::chrono::seconds(600)};  // the whole wait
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

// The attempt's listener on 127.0.0.1, on a port the system chooses, serving from the moment it
// opens. A connection asking for the callback path with the attempt's state (once, exactly) decides
// the sign-in and is answered with `message` (200 when accepted, 400 when refused). A callback
// without that state gets a 400 with `message` and other requests a 404, and the wait goes on;
// peers off the loopback get the 404 too. Once the callback decided, every later request gets the 404.
class CallbackListener {
 public:
  // "chatGptOAuthFailed" when no port can be listened on.
  static std::expected<CallbackListener, AiError> open(std::string state, std::string client_id, std::string message,
                                                       const CallbackWaits& waits = {});

  CallbackListener(CallbackListener&& other) noexcept;
  CallbackListener& operator=(CallbackListener&& other) noexcept;
  ~CallbackListener();

  std::uint16_t port() const;

  // Waits for the deciding callback, a stop or the limit, and gives its outcome. The listener is
  // closed when this returns.
  std::expected<CallbackResult, AiError> wait(std::stop_token stop);

  struct Attempt;

 private:
  explicit CallbackListener(std::unique_ptr<Attempt> attempt);

  std::unique_ptr<Attempt> attempt_;
};

}  // namespace pelmor::ai::chatgpt
