/*
 * Checks and records consent per destination, identified by the key that the effective
 * configuration derives. Checking looks that key up in the stored list, and granting adds the same
 * kind of key, so the two agree as long as both take it from consent_key.
 */
#include "ai/commands/consent.h"

#include <algorithm>

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_checks.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

}  // namespace

std::expected<void, AiError> require_consent(const settings::SettingsStore& store,
                                             const EffectiveAiConfiguration& configuration) {
  auto key = configuration.consent_key();
  if (!key) return Failure(std::move(key.error()));
  const auto& granted = store.get_settings().extensions.ai.consented_destinations;
  if (std::ranges::find(granted, *key) != granted.end()) return {};
  // Worked out only on refusal: the key serves for the lookup, while the error carries the
  // destination for the user to read.
  auto destination = configuration.destination_authority();
  if (!destination) return Failure(std::move(destination.error()));
  return Failure(ai_error(error_code::consent_required, std::move(*destination)));
}

std::expected<AiConfigurationView, AiError> grant_ai_consent(const AiExtensionState& ai, settings::SettingsStore& store,
                                                             const AiConfigurationEvents& events) {
  // Resolved with the launch overrides applied, so consent is recorded for the destination in
  // effect, which may differ from the stored one.
  auto configuration = ai.launch_overrides.resolve(store.get_settings());
  if (!configuration) return Failure(std::move(configuration.error()));
  if (auto valid = validate_effective_configuration(*configuration, false); !valid) {
    return Failure(std::move(valid.error()));
  }
  auto key = configuration->consent_key();
  if (!key) return Failure(std::move(key.error()));
  // A failed write returns here, before anything is announced.
  if (!store.grant_ai_destination_consent(*key)) return Failure(ai_error(error_code::configuration_write_failed));
  emit_configuration_updated(events);
  return configuration_view(ai, store);
}

}  // namespace pelmor::ai
