#pragma once
// The short request with which the settings window tries a profile: "Reply with OK only." sent
// through the normal provider path under a registered, cancellable operation, with a Claude
// model's effort levels asked for first.

#include <expected>
#include <memory>
#include <string>

#include "ai/ai_error.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "settings/ai/ai_effort_capability.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

inline constexpr std::string_view probe_system_text = "Return only the requested text.";
inline constexpr std::string_view probe_user_text = "Reply with OK only.";
inline constexpr std::uint32_t probe_output_tokens = 64;

struct ConnectionProbe {
  ProviderResult result;
  AiEffortCapability effort_capability;  // the description's levels when it gave them, else the call's
};

// Runs under "connection-<nanoseconds>", registered from start to end whatever the outcome; a
// ChatGPT profile's probe is attached to the profile, so that disconnecting it cancels the probe,
// and the profile's link is checked before the request and again before its answer is used. The
// answer's text is not judged here. The id is read off the clocks' wall clock, which tests set.
std::expected<ConnectionProbe, AiError> run_connection_probe(
    AiExtensionState& ai, const settings::SettingsStore& store, const EffectiveAiConfiguration& config,
    const std::string& credential, std::shared_ptr<const OperationClocks> clocks = system_operation_clocks());

}  // namespace pelmor::ai
