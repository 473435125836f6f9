/*
 * Holds what AI requests have in common: the HTTP client, a map from configuration key to
 * structured-output mode, and one slot for the account manager. The methods that take a
 * configuration build their key through structured_output_cache_key, so reading and writing agree
 * on it, while forgetting and loading take ready-made keys. The map and the slot have a mutex
 * each, and no method takes both, so there is no lock order to keep.
 */
#include "ai/ai_runtime.h"

#include <cstddef>
#include <utility>

#include "ai/api/provider_request.h"
#include "ai/effective_ai_configuration.h"
#include "support/record_description.h"

namespace pelmor::ai {

support::HttpClientOptions ai_http_client_options(const AiTransportOptions& transport) {
  return {.user_agent = std::string(ai_user_agent),
          .timeout = ai_request_timeout,
          .connect_timeout = ai_connect_timeout,
          .max_redirects = 0,
          .certificate_authority = transport.certificate_authority,
          .connect_to = transport.connect_to};
}

std::expected<std::string, AiError> structured_output_cache_key(const EffectiveAiConfiguration& config) {
  auto url = endpoint_with_path(config, config.request_path);
  if (!url) return std::unexpected(std::move(url.error()));
  // The enum value indexes wire_names, so the names must stand in enumerator order.
  std::string key(support::description_of<AiProvider>.wire_names[static_cast<std::size_t>(config.provider)]);
  // Appended as a char, since a "\0" literal would add nothing. The separator keeps neighbouring
  // parts apart: without it "ab" and "c" would give the same key as "a" and "bc".
  key += '\0';
  key += *url;
  key += '\0';
  key += support::description_of<AiApiStyle>.wire_names[static_cast<std::size_t>(config.api_style)];
  key += '\0';
  key += config.model;
  return key;
}

std::expected<std::shared_ptr<AiRuntime>, AiError> AiRuntime::create(const AiTransportOptions& transport) {
  return std::make_shared<AiRuntime>(std::make_shared<const support::HttpClient>(ai_http_client_options(transport)));
}

AiRuntime::AiRuntime(std::shared_ptr<const support::HttpClient> client) : client_(std::move(client)) {}

std::optional<AiStructuredOutputMode> AiRuntime::structured_output_mode(const EffectiveAiConfiguration& config) const {
  // Built before locking, so the mutex covers only the lookup.
  const auto key = structured_output_cache_key(config);
  if (!key) return std::nullopt;
  std::lock_guard lock(modes_mutex_);
  const auto found = modes_.find(*key);
  if (found == modes_.end()) return std::nullopt;
  return found->second;
}

void AiRuntime::remember_structured_output_mode(const EffectiveAiConfiguration& config, AiStructuredOutputMode mode) {
  auto key = structured_output_cache_key(config);
  if (!key) return;
  std::lock_guard lock(modes_mutex_);
  // The latest mode replaces an earlier one; emplace would keep the old.
  modes_.insert_or_assign(std::move(*key), mode);
}

void AiRuntime::forget_structured_output_mode(std::string_view key) {
  std::lock_guard lock(modes_mutex_);
  if (const auto found = modes_.find(key); found != modes_.end()) modes_.erase(found);
}

std::map<std::string, std::string> AiRuntime::structured_output_modes() const {
  std::map<std::string, std::string> snapshot;
  std::lock_guard lock(modes_mutex_);
  for (const auto& [key, mode] : modes_) snapshot.emplace(key, structured_output_mode_text(mode));
  return snapshot;
}

void AiRuntime::load_structured_output_modes(const std::map<std::string, std::string>& stored) {
  std::lock_guard lock(modes_mutex_);
  for (const auto& [key, text] : stored) {
    if (const auto mode = structured_output_mode_named(text)) modes_.insert_or_assign(key, *mode);
  }
}

bool AiRuntime::set_chatgpt_accounts(std::shared_ptr<chatgpt::ChatGptAccounts> accounts) {
  std::lock_guard lock(accounts_mutex_);
  // A null manager is refused before it can take the slot, so a later call may still fill it.
  if (chatgpt_accounts_ || !accounts) return false;
  chatgpt_accounts_ = std::move(accounts);
  return true;
}

std::shared_ptr<chatgpt::ChatGptAccounts> AiRuntime::chatgpt_accounts() const {
  std::lock_guard lock(accounts_mutex_);
  // The caller gets an owning copy, so the manager stays alive after the lock is released.
  return chatgpt_accounts_;
}

}  // namespace pelmor::ai
