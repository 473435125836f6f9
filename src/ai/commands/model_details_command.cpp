/*
 * Fetches one model's details using the configuration resolved from the form's values, then saves
 * the runtime's structured-output modes. Resolution and the runtime check come first, and the
 * modes are written only after a successful fetch.
 */
#include "ai/commands/model_details_command.h"

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_resolution.h"
#include "ai/providers/openrouter/open_router_model_details.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

std::expected<AiModelInfo, AiError> discover_ai_model_details_draft(const AiExtensionState& ai,
                                                                    settings::SettingsStore& store,
                                                                    const DiscoverAiModelDetailsRequest& request) {
  const auto resolved = draft_configuration(ai, store, request.configuration, false);
  if (!resolved) return std::unexpected(resolved.error());
  if (!ai.runtime) return std::unexpected(ai_error(error_code::network));
  // Has to finish before the modes are read from the runtime, so that the snapshot written to the
  // settings includes what this fetch learned.
  auto details =
      discover_openrouter_model_details(*ai.runtime, resolved->configuration, resolved->credential, request.model_id);
  // The stored modes follow the cache; a write that fails is made good by the next success.
  if (details) static_cast<void>(store.update_structured_output_modes(ai.runtime->structured_output_modes()));
  return details;
}

}  // namespace pelmor::ai
