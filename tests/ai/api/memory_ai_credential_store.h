#pragma once
// API keys in memory, for the tests of code that reads and writes them through the store
// interface; the keyring store itself is tested against a real keyring daemon.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "ai/api/ai_credential_store.h"
#include "support/white_space.h"

namespace pelmor::ai {

class MemoryAiCredentialStore final : public AiCredentialStore {
 public:
  std::expected<std::optional<std::string>, AiError> read_api_key(std::string_view scope) const override {
    return read(std::string(scope));
  }
  std::expected<void, AiError> set_api_key(std::string_view scope, std::string_view key) const override {
    const std::scoped_lock lock(mutex_);
    keys_.insert_or_assign(std::string(scope), std::string(key));
    return {};
  }
  std::expected<void, AiError> clear_api_key(std::string_view scope) const override {
    const std::scoped_lock lock(mutex_);
    keys_.erase(std::string(scope));
    return {};
  }
  std::expected<std::optional<std::string>, AiError> read_legacy_api_key() const override {
    return read(std::string(legacy));
  }
  std::expected<void, AiError> clear_legacy_api_key() const override { return clear_api_key(legacy); }

  // Plants the key of the earlier single-entry scheme.
  void set_legacy_api_key(std::string key) const {
    const std::scoped_lock lock(mutex_);
    keys_.insert_or_assign(std::string(legacy), std::move(key));
  }

 private:
  // No scope has this form: every scope holds two colons.
  static constexpr std::string_view legacy = "legacy";

  std::expected<std::optional<std::string>, AiError> read(const std::string& scope) const {
    const std::scoped_lock lock(mutex_);
    const auto found = keys_.find(scope);
    if (found == keys_.end() || support::trim_white_space(found->second).empty()) {
      return std::nullopt;
    }
    return found->second;
  }

  mutable std::mutex mutex_;
  mutable std::map<std::string, std::string> keys_;
};

}  // namespace pelmor::ai
