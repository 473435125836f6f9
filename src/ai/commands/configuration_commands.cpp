/*
 * Carries a settings-window request through to the key store and the settings file. A save or
 * delete takes one copy of the settings, resolves the configurations involved with the launch
 * overrides, changes keys, then writes the settings through the store. Keys live under a
 * credential scope rather than under a profile id, so both operations compare scopes to find which
 * keys are affected. Whatever was read before a key changed stays in locals until the settings
 * write succeeds, since it is the only means of undoing the change. Success ends with the
 * announcement and a freshly built view.
 */
#include "ai/commands/configuration_commands.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "ai/ai_extension_state.h"
#include "ai/api_key_operations.h"
#include "ai/commands/configuration_checks.h"
#include "ai/commands/profile_from_request.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

// The name must match an entry of environment_fields exactly; a differently spelled one counts as
// not set, and the form's value would then be stored.
bool environment_sets(const EffectiveAiConfiguration& configuration, std::string_view field) {
  return std::ranges::find(configuration.environment_fields, field) != configuration.environment_fields.end();
}

// The fields the settings window edits that the environment may decide instead. While it does, the
// form shows the environment's value, which does not belong in the file: the stored profile keeps
// its own value of such a field (a new profile the one sent), and the form's other fields are saved.
void keep_environment_fields(const EffectiveAiConfiguration& configuration, const AiProfile* stored,
                             const AiExtensionSettings& current, AiProfile& profile, bool& enabled) {
  // The switch belongs to the AI settings and not to a profile, so it is handled before the null
  // check and applies to a new profile too. With enabled stored as false and the environment
  // setting it, a request that sends true still stores false.
  if (environment_sets(configuration, "enabled")) enabled = current.enabled;
  if (stored == nullptr) return;
  if (environment_sets(configuration, "provider")) profile.provider = stored->provider;
  if (environment_sets(configuration, "endpoint")) profile.endpoint = stored->endpoint;
  if (environment_sets(configuration, "model")) profile.model = stored->model;
  if (environment_sets(configuration, "commitMessageModel"))
    profile.commit_message_model = stored->commit_message_model;
  if (environment_sets(configuration, "reasoningPreference")) {
    profile.reasoning_preference = stored->reasoning_preference;
  }
}

// Drops the reason a scope could not be formed, so that two scopes can be compared directly. Two
// configurations without a scope compare equal, while one with a scope and one without compare as
// different.
std::optional<std::string> scope_of(const EffectiveAiConfiguration& configuration) {
  auto scope = configuration.credential_scope();
  return scope ? std::optional<std::string>(std::move(*scope)) : std::nullopt;
}

// The configuration of the stored profile `id`, as the settings would resolve it selected.
std::expected<EffectiveAiConfiguration, AiError> resolve_selected(const AiLaunchOverrides& overrides,
                                                                  settings::Settings settings, const std::string& id) {
  // `settings` is a by-value copy, so selecting the profile here leaves the caller's settings
  // alone.
  settings.extensions.ai.selected_profile_id = id;
  return overrides.resolve(settings);
}

// A key removed before the settings change, to be put back when the change cannot be stored.
struct RemovedKey {
  // Not owned: the configuration must outlive this entry, because restore_keys reads it to find
  // where the key goes.
  const EffectiveAiConfiguration* configuration;
  std::string key;
};

// The first failure ends the repair and is the result.
std::expected<void, AiError> restore_keys(const AiExtensionState& ai, const std::vector<RemovedKey>& removed) {
  // Keys go back in the order they were removed, each under the configuration it was read from.
  for (const auto& [configuration, key] : removed) {
    if (auto restored = write_stored_api_key_for(ai, *configuration, key); !restored) return restored;
  }
  return {};
}

}  // namespace

std::expected<settings::Settings, AiError> settings_selecting(const settings::SettingsStore& store,
                                                              const std::optional<std::string>& profile_id) {
  settings::Settings settings = store.get_settings();
  if (!profile_id) return settings;
  // The id is checked before it is selected, so an unknown one gives an error and not settings
  // that point at a missing profile.
  if (find_profile(settings.extensions.ai, *profile_id) == nullptr) {
    return Failure(ai_error(error_code::profile_not_found));
  }
  settings.extensions.ai.selected_profile_id = *profile_id;
  return settings;
}

std::expected<AiConfigurationView, AiError> get_ai_configuration(const AiExtensionState& ai,
                                                                 const settings::SettingsStore& store,
                                                                 const std::optional<std::string>& profile_id) {
  auto settings = settings_selecting(store, profile_id);
  if (!settings) return Failure(std::move(settings.error()));
  return configuration_view_for_settings(ai, *settings);
}

std::expected<AiConfigurationView, AiError> save_ai_configuration(const AiExtensionState& ai,
                                                                  settings::SettingsStore& store,
                                                                  const AiConfigurationEvents& events,
                                                                  const SaveAiConfigurationRequest& request) {
  if (auto valid = validate_configuration(request); !valid) return Failure(std::move(valid.error()));
  // An absent key means the stored one is left alone, but a key that is sent must hold more than
  // white space: "  " trims to nothing and is refused here, before any store is touched.
  if (request.api_key && support::trim_white_space(*request.api_key).empty()) {
    return Failure(ai_error(error_code::api_key_required));
  }
  // The whole save works from this one copy: the stored profile, the fallback for the switch and
  // the old scope all come from it.
  const settings::Settings current = store.get_settings();
  const AiProfile* stored = stored_profile_for(current.extensions.ai, request);
  AiProfile profile = profile_from_request(request, stored, std::chrono::system_clock::now());
  bool enabled = request.enabled.value_or(current.extensions.ai.enabled);

  settings::Settings working = current;
  place_profile(working.extensions.ai, enabled, profile);
  auto resolved_new = ai.launch_overrides.resolve(working);
  if (!resolved_new) return Failure(std::move(resolved_new.error()));
  // Which fields the environment decides is known only after resolving, hence two passes: the
  // first finds the fields, the second resolves the profile as it will really be stored.
  if (!resolved_new->environment_fields.empty()) {
    keep_environment_fields(*resolved_new, stored, current.extensions.ai, profile, enabled);
    // Starts again from `current` so that nothing of the first placement, which held the form's
    // values for those fields, remains.
    working = current;
    place_profile(working.extensions.ai, enabled, profile);
    resolved_new = ai.launch_overrides.resolve(working);
    if (!resolved_new) return Failure(std::move(resolved_new.error()));
  }
  const EffectiveAiConfiguration& next = *resolved_new;

  std::optional<EffectiveAiConfiguration> previous;
  // A new profile has no earlier scope. If the stored one no longer resolves, `previous` stays
  // empty and the save goes on without touching a key under an old scope.
  if (stored) {
    if (auto resolved = resolve_selected(ai.launch_overrides, current, stored->id)) previous = std::move(*resolved);
  }
  // Compares destinations as the overrides resolve them. If the stored profile resolves to scope A
  // and the new one to scope B, the key under A is cleared below; without a key in the request,
  // nothing is written under B.
  const bool scope_moved = previous && scope_of(*previous) != scope_of(next);

  // Every key about to change is read before any changes, so that a failure can put it back.
  std::optional<std::string> old_scope_key;
  std::optional<std::string> replaced_key;
  if (scope_moved) {
    auto key = read_stored_api_key_for(ai, *previous);
    if (!key) return Failure(std::move(key.error()));
    old_scope_key = std::move(*key);
  }
  // Read only when the request brings a key, since otherwise the key under the new scope is not
  // overwritten.
  if (request.api_key) {
    auto key = read_stored_api_key_for(ai, next);
    if (!key) return Failure(std::move(key.error()));
    replaced_key = std::move(*key);
  }
  // Does nothing when no old key was read, so the failure paths can call it without checking.
  // `old_scope_key` is set only when the scope moved, which requires `previous`, so the
  // dereference holds.
  const auto restore_old_scope = [&]() -> std::expected<void, AiError> {
    if (!old_scope_key) return {};
    return write_stored_api_key_for(ai, *previous, *old_scope_key);
  };
  if (scope_moved) {
    if (auto cleared = clear_stored_api_key_for(ai, *previous); !cleared) return Failure(std::move(cleared.error()));
  }
  if (request.api_key) {
    if (auto written = write_api_key(ai, next, *request.api_key); !written) {
      // The old scope may already have been cleared, so its key goes back before the write error
      // is reported. If that fails too, the restore error is returned in place of the write error.
      if (auto restored = restore_old_scope(); !restored) return Failure(std::move(restored.error()));
      return Failure(std::move(written.error()));
    }
  }

  // The last step that can force an undo: from here on, success means keys and settings belong
  // together.
  if (!store.save_ai_profile(enabled, std::move(profile))) {
    if (request.api_key) {
      // An empty `replaced_key` means the new scope held no key before, so undoing the write means
      // clearing it.
      auto restored =
          replaced_key ? write_stored_api_key_for(ai, next, *replaced_key) : clear_stored_api_key_for(ai, next);
      if (!restored) return Failure(std::move(restored.error()));
    }
    if (auto restored = restore_old_scope(); !restored) return Failure(std::move(restored.error()));
    return Failure(ai_error(error_code::configuration_write_failed));
  }
  // The change is stored by now. An error from building the view below therefore does not mean
  // that the save was undone.
  emit_configuration_updated(events);
  return configuration_view(ai, store);
}

std::expected<AiConfigurationView, AiError> delete_ai_profile(const AiExtensionState& ai,
                                                              settings::SettingsStore& store,
                                                              const AiConfigurationEvents& events,
                                                              const std::string& profile_id) {
  const settings::Settings current = store.get_settings();
  if (find_profile(current.extensions.ai, profile_id) == nullptr) {
    return Failure(ai_error(error_code::profile_not_found));
  }
  auto resolved = resolve_selected(ai.launch_overrides, current, profile_id);
  if (!resolved) return Failure(std::move(resolved.error()));
  const EffectiveAiConfiguration& configuration = *resolved;
  // The environment may point the profile elsewhere for this run only; the key it was stored with
  // lives under the scope of its own endpoint and provider, and goes as well.
  std::vector<const EffectiveAiConfiguration*> scopes{&configuration};
  auto unmanaged = resolve_selected(AiLaunchOverrides{}, current, profile_id);
  // An equal scope is left out so that one key is not read and cleared twice. If this second
  // resolution fails, only the scope in force is handled.
  if (unmanaged && scope_of(*unmanaged) && scope_of(*unmanaged) != scope_of(configuration)) {
    scopes.push_back(&*unmanaged);
  }

  std::vector<RemovedKey> removed;
  for (const auto* scope : scopes) {
    auto key = read_stored_api_key_for(ai, *scope);
    if (!key) return Failure(std::move(key.error()));
    // This scope's key joins `removed` only after its clear succeeds, so a failed clear puts back
    // just the keys of the scopes before it.
    if (auto cleared = clear_stored_api_key_for(ai, *scope); !cleared) {
      if (auto restored = restore_keys(ai, removed); !restored) return Failure(std::move(restored.error()));
      return Failure(std::move(cleared.error()));
    }
    // A scope that held no key adds no entry, so a restore never writes a key that was not there.
    // The pointer refers to `resolved` or `unmanaged`, which both live until the function returns.
    if (*key) removed.push_back({scope, std::move(**key)});
  }
  if (!store.delete_ai_profile(profile_id)) {
    if (auto restored = restore_keys(ai, removed); !restored) return Failure(std::move(restored.error()));
    return Failure(ai_error(error_code::configuration_write_failed));
  }
  // The learned mode is dropped only after the profile is gone, so a delete that fails keeps it.
  // It needs no undo.
  if (auto key = structured_output_cache_key(configuration); key && ai.runtime) {
    ai.runtime->forget_structured_output_mode(*key);
    // A mode left in the file is only tried first next time; the delete stands either way.
    static_cast<void>(store.remove_structured_output_mode(*key));
  }
  emit_configuration_updated(events);
  return configuration_view(ai, store);
}

}  // namespace pelmor::ai
