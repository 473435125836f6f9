/*
 * Changes the stored API key of a profile and returns the view that results. Both functions
 * resolve settings against the launch overrides first, because the key is written or cleared for
 * the resolved configuration. The update event is sent only after that step has succeeded, so a
 * failed write or removal announces nothing.
 */
#include "ai/commands/api_key_commands.h"

#include "ai/ai_extension_state.h"
#include "ai/api_key_operations.h"
#include "ai/commands/configuration_commands.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

}  // namespace

std::expected<AiConfigurationView, AiError> set_ai_api_key(const AiExtensionState& ai,
                                                           const settings::SettingsStore& store,
                                                           const AiConfigurationEvents& events,
                                                           const std::string& key) {
  const std::string_view trimmed = support::trim_white_space(key);
  // The key is checked before the settings are resolved, so a blank key gives api_key_required
  // whatever state the configuration is in.
  if (trimmed.empty()) return Failure(ai_error(error_code::api_key_required));
  auto configuration = ai.launch_overrides.resolve(store.get_settings());
  if (!configuration) return Failure(std::move(configuration.error()));
  if (auto written = write_api_key(ai, *configuration, std::string(trimmed)); !written) {
    return Failure(std::move(written.error()));
  }
  emit_configuration_updated(events);
  return configuration_view(ai, store);
}

std::expected<AiConfigurationView, AiError> clear_ai_api_key(const AiExtensionState& ai,
                                                             const settings::SettingsStore& store,
                                                             const AiConfigurationEvents& events,
                                                             const std::optional<std::string>& profile_id) {
  auto settings = settings_selecting(store, profile_id);
  if (!settings) return Failure(std::move(settings.error()));
  auto configuration = ai.launch_overrides.resolve(*settings);
  if (!configuration) return Failure(std::move(configuration.error()));
  // Removing a stored key would not take away one that the environment supplies, so the call stops
  // before the store is touched.
  if (configuration->has_environment_api_key) return Failure(ai_error(error_code::environment_managed));
  if (auto cleared = clear_api_key_for(ai, *configuration); !cleared) return Failure(std::move(cleared.error()));
  emit_configuration_updated(events);
  // Built from the local settings, since these may select another profile than the stored ones do.
  return configuration_view_for_settings(ai, *settings);
}

}  // namespace pelmor::ai
