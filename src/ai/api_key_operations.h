#pragma once
// The API keys of the AI profiles as the AI commands see them: found in the environment first,
// else in the credential store under the configuration's credential scope (moving the key of the
// earlier single-entry scheme there on the first read for the profile the settings migration made),
// stored from what the user typed, and moved between scopes when a profile's destination changes.
//
// Each call may block on the keyring, so it runs on the task-pool thread of the command that asks,
// never on the main thread. An error of the credential scope (the endpoint's) comes before the
// store is touched; the store's errors are passed on; a store call that throws ends as
// credentialStoreUnavailable.

#include <expected>
#include <optional>
#include <string>

#include "ai/ai_error.h"

namespace pelmor::ai {

struct AiExtensionState;
struct EffectiveAiConfiguration;

// Each takes the environment's overrides and the credential store from `state`.

// The key a request of `configuration` sends: none for ChatGpt (the account's tokens serve), the
// environment's key when it supplies one, else the stored one. With `legacy_migration` set, the
// profile "migrated-default" without a key of its own takes over the legacy key: it is stored under
// the scope and the legacy entry removed, and only then given.
std::expected<std::optional<std::string>, AiError> read_api_key(const AiExtensionState& state,
                                                                const EffectiveAiConfiguration& configuration,
                                                                bool legacy_migration);

// Stores what the user gave as the configuration's key, less white space at both ends. Refused
// for ChatGpt (chatGptConfigurationInvalid) and while the environment supplies the key
// (environmentManaged); an empty key is the caller's to refuse.
std::expected<void, AiError> write_api_key(const AiExtensionState& state, const EffectiveAiConfiguration& configuration,
                                           std::string key);

// The store's own entry for the configuration's scope, without the environment or the legacy key;
// none for ChatGpt.
std::expected<std::optional<std::string>, AiError> read_stored_api_key_for(
    const AiExtensionState& state, const EffectiveAiConfiguration& configuration);
// Removes the scope's entry; for ChatGpt there is none to remove and the store is not asked.
std::expected<void, AiError> clear_stored_api_key_for(const AiExtensionState& state,
                                                      const EffectiveAiConfiguration& configuration);
// Removes the scope's entry whatever the provider: a ChatGPT profile's scope too.
std::expected<void, AiError> clear_api_key_for(const AiExtensionState& state,
                                               const EffectiveAiConfiguration& configuration);
// Stores the key exactly as given under the scope, whatever the provider and the environment say.
std::expected<void, AiError> write_stored_api_key_for(const AiExtensionState& state,
                                                      const EffectiveAiConfiguration& configuration, std::string key);

}  // namespace pelmor::ai
