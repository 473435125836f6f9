#pragma once
// The API keys in the desktop keyring, under the service "com.dovek.pelmor.ai": a scope's key under
// the account "api-key-" and the MD5 of the scope in hexadecimal (the digest only names the entry;
// it protects nothing), the legacy key under "api-key". Holds no state and caches nothing.

#include "ai/api/ai_credential_store.h"
#include "ai/api/keyring_entry.h"

namespace pelmor::ai {

inline constexpr std::string_view api_key_service = "com.dovek.pelmor.ai";

class KeyringAiCredentialStore final : public AiCredentialStore {
 public:
  std::expected<std::optional<std::string>, AiError> read_api_key(std::string_view scope) const override;
  std::expected<void, AiError> set_api_key(std::string_view scope, std::string_view key) const override;
  std::expected<void, AiError> clear_api_key(std::string_view scope) const override;
  std::expected<std::optional<std::string>, AiError> read_legacy_api_key() const override;
  std::expected<void, AiError> clear_legacy_api_key() const override;

  // The keyring entry of the scope's key.
  static KeyringEntry entry(std::string_view scope);
};

}  // namespace pelmor::ai
