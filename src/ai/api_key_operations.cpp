/*
 * Each operation derives the credential scope of a configuration and makes its store call inside
 * keyring_work, with ChatGPT exits and refusals settled before that so they cost no keyring
 * access. Scope errors, store errors and exceptions from the store all reach the caller as an
 * AiError. Nothing is kept between calls: the overrides and the store both come from the state
 * argument.
 */
#include "ai/api_key_operations.h"

#include <string_view>
#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/api/ai_credential_store.h"
#include "ai/effective_ai_configuration.h"
#include "settings/legacy_ai_migration.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

// Runs the keyring work of one operation. Nothing may escape a command's worker: a step that
// throws (out of memory, a broken keyring library) ends as the store's own failure.
template <typename Step>
auto keyring_work(const Step& step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    // Failure converts to whichever expected type the step returns, so one wrapper serves reads
    // and writes alike. An error that the step returns, rather than throws, passes through
    // unchanged.
    return Failure(ai_error(error_code::credential_store_unavailable));
  }
}

}  // namespace

std::expected<std::optional<std::string>, AiError> read_api_key(const AiExtensionState& state,
                                                                const EffectiveAiConfiguration& configuration,
                                                                bool legacy_migration) {
  if (configuration.provider == AiProvider::chat_gpt) return std::nullopt;
  // Tested before the scope is derived, so an environment key is served even where the scope would
  // be an error, and such a call migrates nothing.
  if (auto key = state.launch_overrides.api_key(configuration.provider, configuration.auth_mode)) return key;
  const auto scope = configuration.credential_scope();
  if (!scope) return Failure(scope.error());
  // The return type is spelled out because the body returns nullopt, a Failure and the store's own
  // results, from which none could be deduced.
  return keyring_work([&]() -> std::expected<std::optional<std::string>, AiError> {
    const AiCredentialStore& store = *state.credential_store;
    auto stored = store.read_api_key(*scope);
    // Leaves on an error as well as on a found key; only a successful read that holds none goes
    // on. Taking an error for absence could let the legacy key replace a stored one.
    if (!stored || *stored) return stored;
    // Byte for byte: only the profile the settings migration made inherits the legacy key.
    if (!legacy_migration || configuration.profile_id != settings::migrated_profile_id) return std::nullopt;
    auto legacy = store.read_legacy_api_key();
    if (!legacy || !*legacy) return legacy;
    // Stored under the scope before the legacy entry goes: a failure between the two leaves the
    // key in both places, never in neither.
    if (auto stored_now = store.set_api_key(*scope, **legacy); !stored_now) return Failure(stored_now.error());
    // A failed removal is reported although the key is already under the scope; the next read
    // finds it there.
    if (auto cleared = store.clear_legacy_api_key(); !cleared) return Failure(cleared.error());
    return legacy;
  });
}

std::expected<void, AiError> write_api_key(const AiExtensionState& state, const EffectiveAiConfiguration& configuration,
                                           std::string key) {
  if (configuration.provider == AiProvider::chat_gpt) {
    return Failure(ai_error(error_code::chat_gpt_configuration_invalid));
  }
  if (configuration.has_environment_api_key) return Failure(ai_error(error_code::environment_managed));
  const auto scope = configuration.credential_scope();
  if (!scope) return Failure(scope.error());
  // "  abc " is stored as "abc". Input of white space alone becomes empty here, so a caller's test
  // for emptiness has to look at the trimmed text.
  return keyring_work([&] { return state.credential_store->set_api_key(*scope, support::trim_white_space(key)); });
}

std::expected<std::optional<std::string>, AiError> read_stored_api_key_for(
    const AiExtensionState& state, const EffectiveAiConfiguration& configuration) {
  if (configuration.provider == AiProvider::chat_gpt) return std::nullopt;
  const auto scope = configuration.credential_scope();
  if (!scope) return Failure(scope.error());
  return keyring_work([&] { return state.credential_store->read_api_key(*scope); });
}

std::expected<void, AiError> clear_stored_api_key_for(const AiExtensionState& state,
                                                      const EffectiveAiConfiguration& configuration) {
  // Success, not a refusal as in write_api_key, so callers can clear a profile without testing its
  // provider.
  if (configuration.provider == AiProvider::chat_gpt) return {};
  return clear_api_key_for(state, configuration);
}

std::expected<void, AiError> clear_api_key_for(const AiExtensionState& state,
                                               const EffectiveAiConfiguration& configuration) {
  const auto scope = configuration.credential_scope();
  if (!scope) return Failure(scope.error());
  return keyring_work([&] { return state.credential_store->clear_api_key(*scope); });
}

std::expected<void, AiError> write_stored_api_key_for(const AiExtensionState& state,
                                                      const EffectiveAiConfiguration& configuration, std::string key) {
  const auto scope = configuration.credential_scope();
  if (!scope) return Failure(scope.error());
  return keyring_work([&] { return state.credential_store->set_api_key(*scope, key); });
}

}  // namespace pelmor::ai
