#pragma once
// What reasoning effort a Claude model accepts, as its model description reports it: asked for
// once by the connection test, before its probe request.

#include <optional>
#include <string_view>

#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "settings/ai/ai_effort_capability.h"
#include "support/http_client.h"

namespace pelmor::ai {

// GETs "{modelsPath}/{model}" (the path's trailing "/" dropped) with the credential, and reads the
// answer's capability (claude_effort_capability). None for another provider or an empty models path, without a request,
// and for any failure: the probe's own call then tells.
std::optional<AiEffortCapability> discover_effort(const support::HttpClient& client,
                                                  const EffectiveAiConfiguration& config, std::string_view credential,
                                                  const OperationContext& context);

}  // namespace pelmor::ai
