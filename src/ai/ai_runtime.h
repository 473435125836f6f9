#pragma once
// The machinery every AI request shares: the one HTTP client for provider requests, model
// discovery and the ChatGPT account service; the cache of which structured-output mode last worked
// for an endpoint and model; and the slot of the ChatGPT account manager, filled once at set-up.

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_structured_output_mode.h"
#include "support/http_client.h"

namespace pelmor::ai::chatgpt {
class ChatGptAccounts;
}

namespace pelmor::ai {

struct EffectiveAiConfiguration;

inline constexpr std::string_view ai_user_agent = "pelmor-ai";
inline constexpr std::chrono::seconds ai_connect_timeout{10};
// From connecting until the whole body is read; a request may give its own, which replaces it.
inline constexpr std::chrono::seconds ai_request_timeout{120};

// Where the AI client connects and whom it trusts besides the system's authorities. Only tests set
// these, through AiRuntime::create: from settings or the environment they would let a bearer token
// or a signature leave for any host.
struct AiTransportOptions {
  std::filesystem::path certificate_authority{};  // trusted in place of the system's store; empty: the system's
  std::vector<std::string> connect_to{};          // "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries
};

// The AI client's settings: the fixed agent and time-outs, redirects never followed (a 3xx reaches
// the caller as it came), certificates and host names always verified.
support::HttpClientOptions ai_http_client_options(const AiTransportOptions& transport);

// The cache key of a configuration: the provider's name, the full request URL (query included),
// the API style's name and the untrimmed model, joined by NUL characters. Fails as the request URL
// does.
std::expected<std::string, AiError> structured_output_cache_key(const EffectiveAiConfiguration& config);

class AiRuntime {
 public:
  // "network" when the client cannot be built.
  static std::expected<std::shared_ptr<AiRuntime>, AiError> create(const AiTransportOptions& transport = {});

  explicit AiRuntime(std::shared_ptr<const support::HttpClient> client);
  AiRuntime(const AiRuntime&) = delete;
  AiRuntime& operator=(const AiRuntime&) = delete;

  // Safe to share between threads; each request uses a handle of its own.
  const std::shared_ptr<const support::HttpClient>& client() const { return client_; }

  // The cached mode of the configuration's key; absent also when the key cannot be built.
  std::optional<AiStructuredOutputMode> structured_output_mode(const EffectiveAiConfiguration& config) const;
  // Stores the mode under the configuration's key; nothing when the key cannot be built.
  void remember_structured_output_mode(const EffectiveAiConfiguration& config, AiStructuredOutputMode mode);
  // Removes the key's entry; a key not cached is no fault.
  void forget_structured_output_mode(std::string_view key);
  // A copy of the whole cache, each mode as its text.
  std::map<std::string, std::string> structured_output_modes() const;
  // Adds the stored entries whose value is exactly a mode's text, replacing those of equal keys;
  // other values are passed over.
  void load_structured_output_modes(const std::map<std::string, std::string>& stored);

  // Fills the account slot; false, and `accounts` dropped, when it was filled before.
  bool set_chatgpt_accounts(std::shared_ptr<chatgpt::ChatGptAccounts> accounts);
  // None until set-up filled the slot: no ChatGPT account can be used then.
  std::shared_ptr<chatgpt::ChatGptAccounts> chatgpt_accounts() const;

 private:
  std::shared_ptr<const support::HttpClient> client_;
  mutable std::mutex modes_mutex_;  // held for one map operation, never across a wait
  std::map<std::string, AiStructuredOutputMode, std::less<>> modes_;
  mutable std::mutex accounts_mutex_;
  std::shared_ptr<chatgpt::ChatGptAccounts> chatgpt_accounts_;
};

}  // namespace pelmor::ai
