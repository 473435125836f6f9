#pragma once
// Where provider API keys are kept: one key per credential scope (a profile on one destination,
// EffectiveAiConfiguration::credential_scope), and the one key of the earlier scheme that served
// every profile. Shared by all threads; a call may block, so callers run it on the task pool.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_error.h"

namespace pelmor::ai {

class AiCredentialStore {
 public:
  virtual ~AiCredentialStore() = default;

  // The key stored for the scope; none when there is none, or when it is blank.
  virtual std::expected<std::optional<std::string>, AiError> read_api_key(std::string_view scope) const = 0;
  // Stores the key exactly as given.
  virtual std::expected<void, AiError> set_api_key(std::string_view scope, std::string_view key) const = 0;
  // Removes the scope's key; that there is none is success.
  virtual std::expected<void, AiError> clear_api_key(std::string_view scope) const = 0;
  virtual std::expected<std::optional<std::string>, AiError> read_legacy_api_key() const = 0;
  virtual std::expected<void, AiError> clear_legacy_api_key() const = 0;
};

}  // namespace pelmor::ai
