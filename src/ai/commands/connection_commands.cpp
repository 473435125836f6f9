/*
 * Tries a profile against its provider and shapes the reply. Both tests resolve a configuration
 * first, hand it to run_connection_probe and then judge the answer's text themselves, since the
 * probe leaves that to its caller. The draft test works on the form's values with a read-only
 * store, while the saved one checks consent before the probe and writes back what it learned after
 * it. Both catalogue calls go through one helper that takes the resolution's result, error
 * included.
 */
#include "ai/commands/connection_commands.h"

#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_resolution.h"
#include "ai/commands/connection_probe.h"
#include "ai/commands/consent.h"
#include "ai/providers/model_discovery.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

// Takes the probe by value so that its strings can be moved out. The answer's text is left behind:
// the caller has judged it by now, and the reply has no field for it.
AiConnectionTestResult test_result(ConnectionProbe probe) {
  return {.effort_capability = std::move(probe.effort_capability),
          .usage = probe.result.usage,
          .request_id = std::move(probe.result.request_id),
          .generation_id = std::move(probe.result.generation_id),
          .routed_provider = std::move(probe.result.routed_provider),
          .routed_model = std::move(probe.result.routed_model)};
}

// Receives the resolution as an expected, so both callers can pass theirs on unexamined and a
// failed one comes back as the page's error. The temporary they pass lives until this call has
// returned, which the view of the credential below relies on.
std::expected<AiModelPage, AiError> model_page(const AiExtensionState& ai,
                                               const std::expected<ResolvedAiConfiguration, AiError>& resolved,
                                               const AiModelQuery& query) {
  if (!resolved) return std::unexpected(resolved.error());
  if (!ai.runtime) return std::unexpected(ai_error(error_code::network));
  const std::string& credential = resolved->credential;
  // An empty credential is passed as no credential at all, so the callee need not tell an empty
  // key from a missing one.
  return discover_models(credential.empty() ? std::nullopt : std::optional<std::string_view>(credential), *ai.runtime,
                         resolved->configuration, query, {});
}

}  // namespace

std::expected<AiConnectionTestResult, AiError> test_ai_connection_draft(AiExtensionState& ai,
                                                                        const settings::SettingsStore& store,
                                                                        const SaveAiConfigurationRequest& request) {
  const auto resolved = draft_configuration(ai, store, request, true);
  if (!resolved) return std::unexpected(resolved.error());
  auto probe = run_connection_probe(ai, store, resolved->configuration, resolved->credential);
  if (!probe) return std::unexpected(std::move(probe.error()));
  // Cut-off and blank answers share one error here, unlike in the saved profile's test. "OK"
  // passes and so does any other visible text, while an answer of two spaces fails.
  if (probe->result.truncated || support::is_blank(probe->result.text)) {
    return std::unexpected(ai_error(error_code::invalid_response));
  }
  return test_result(std::move(*probe));
}

std::expected<AiConnectionTestResult, AiError> test_ai_connection(AiExtensionState& ai, settings::SettingsStore& store,
                                                                  const AiConfigurationEvents& events) {
  const auto resolved = configured_settings(ai, store, AiConfigurationTask::general, true);
  if (!resolved) return std::unexpected(resolved.error());
  // Stands before the probe because the probe already sends requests to the destination.
  if (auto consented = require_consent(store, resolved->configuration); !consented) {
    return std::unexpected(std::move(consented.error()));
  }
  auto probe = run_connection_probe(ai, store, resolved->configuration, resolved->credential);
  if (!probe) return std::unexpected(std::move(probe.error()));
  // Tested before blankness, so an answer that is both cut off and empty is reported as truncated,
  // not as an invalid response.
  if (probe->result.truncated) return std::unexpected(ai_error(error_code::output_truncated));
  if (support::is_blank(probe->result.text)) return std::unexpected(ai_error(error_code::invalid_response));
  // What was learned is worth keeping, but the test passed whether or not the file could be written.
  (void)store.set_ai_effort_capability(resolved->configuration.profile_id, probe->effort_capability);
  // Follows the write, so a listener that reads the settings again finds the new capability. The
  // store also had to read the probe before the next line moves its contents away.
  emit_configuration_updated(events);
  return test_result(std::move(*probe));
}

std::expected<AiModelPage, AiError> discover_ai_models_draft(const AiExtensionState& ai,
                                                             const settings::SettingsStore& store,
                                                             const SaveAiConfigurationRequest& request,
                                                             const AiModelQuery& query) {
  return model_page(ai, draft_configuration(ai, store, request, false), query);
}

std::expected<AiModelPage, AiError> discover_ai_models(const AiExtensionState& ai, const settings::SettingsStore& store,
                                                       const AiModelQuery& query) {
  return model_page(ai, configured_settings(ai, store, AiConfigurationTask::general, false), query);
}

}  // namespace pelmor::ai
