/*
 * Maps each scope to a keyring entry and leaves the storing, the blocking and the thread check to
 * the keyring entry functions.
 */
#include "ai/api/keyring_ai_credential_store.h"

#include <string>

#include "support/crypto.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

// Reading and clearing both build the entry here, so they agree on it. A changed service or
// account would no longer find a key already stored.
KeyringEntry legacy_entry() {
  return KeyringEntry{.service = std::string(api_key_service), .account = "api-key", .label = "Pelmor AI API key"};
}

// A blank secret is no key; any other is the key as stored, white space and all.
std::expected<std::optional<std::string>, AiError> read_key(const KeyringEntry& entry) {
  auto secret = read_keyring_entry(entry);
  // The order matters: the error and the empty optional must be ruled out before the secret is
  // dereferenced. Both then pass through unchanged below.
  if (secret && *secret && support::trim_white_space(**secret).empty()) return std::nullopt;
  return secret;
}

}  // namespace

// The account depends on the scope's exact bytes, so the same scope always finds its key again.
// Changing the prefix or the digest would leave stored keys unreachable. The label holds the scope
// in plain text and plays no part in the lookup.
KeyringEntry KeyringAiCredentialStore::entry(std::string_view scope) {
  return KeyringEntry{.service = std::string(api_key_service),
                      .account = "api-key-" + support::md5_hex(scope),
                      .label = "Pelmor AI API key for " + std::string(scope)};
}

std::expected<std::optional<std::string>, AiError> KeyringAiCredentialStore::read_api_key(
    std::string_view scope) const {
  return read_key(entry(scope));
}

std::expected<void, AiError> KeyringAiCredentialStore::set_api_key(std::string_view scope, std::string_view key) const {
  // The key is stored as given. A blank one is accepted here but reads back as no key.
  return set_keyring_entry(entry(scope), key);
}

std::expected<void, AiError> KeyringAiCredentialStore::clear_api_key(std::string_view scope) const {
  return clear_keyring_entry(entry(scope));
}

std::expected<std::optional<std::string>, AiError> KeyringAiCredentialStore::read_legacy_api_key() const {
  return read_key(legacy_entry());
}

std::expected<void, AiError> KeyringAiCredentialStore::clear_legacy_api_key() const {
  return clear_keyring_entry(legacy_entry());
}

}  // namespace pelmor::ai
