#pragma once
// The one path from an AI task to the configured provider's answer: the protocol adapter and
// extension of the provider, the reasoning effort and structured-output mode to ask for, the
// operation's budget charged before every request, and the fallbacks when a provider refuses the
// effort or the structured-output form. What worked is remembered: the mode in the runtime's
// cache at once, the effort capability in the result.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ai/ai_error.h"
#include "ai/ai_runtime.h"
#include "ai/api/ai_request_budget.h"
#include "ai/api/open_ai_compatible_extension.h"
#include "ai/api/protocol_adapter.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "settings/ai/ai_effort_capability.h"

namespace pelmor::ai {

// One AI task as its caller hands it over.
struct ProviderCall {
  std::optional<std::string> credential{};  // the API key, or the IAM credential document for SigV4
  std::string system_text{};
  std::string user_text{};
  std::uint32_t max_output_tokens = 0;
  AiRequestKind kind = AiRequestKind::commit_message;  // the time-out, the automatic effort, the fallback
};

// The answer, and what the loop ended up knowing of the profile's effort support: a caller that
// keeps the profile's capability takes this one over.
struct ProviderRun {
  ProviderResult result;
  AiEffortCapability effort_capability;
  // The structured-output form of the request that got the result, by which its reply is read;
  // none without a schema. The runtime's cache may already hold another run's by then.
  std::optional<AiStructuredOutputMode> structured_output_mode{};
};

// The adapter of the provider: Claude's, Bedrock's, or the OpenAI one for every other (ChatGPT
// included, whose replies it reads).
const ProtocolAdapter& adapter_for(AiProvider provider);
// OpenRouter's extension for OpenRouter; none for every other provider.
const OpenAiCompatibleExtension* extension_for(AiProvider provider);

// The task without a response schema, through the provider's adapter and extension.
// "notConfigured" for the Disabled provider, with nothing sent and nothing charged. The context's
// stop ends the call with "operationCancelled" at its next wait on the network, and its deadline
// cuts each request's time-out short.
std::expected<ProviderRun, AiError> run_provider(const ProviderCall& call, AiRuntime& runtime,
                                                 const EffectiveAiConfiguration& config, AiRequestBudget& budget,
                                                 const OperationContext& context);

// The loop itself, with the caller's adapter and extension (chosen as run_provider chooses them)
// and, for a structured reply, its schema. A refused effort is dropped once, for a connection test
// or the automatic preference; a refused structured-output form steps down to the next mode.
std::expected<ProviderRun, AiError> run_provider_with_output(const ProviderCall& call, AiRuntime& runtime,
                                                             const EffectiveAiConfiguration& config,
                                                             AiRequestBudget& budget, const OperationContext& context,
                                                             const ProtocolAdapter& adapter,
                                                             const OpenAiCompatibleExtension* extension,
                                                             const std::optional<AiResponseSchema>& schema);

}  // namespace pelmor::ai
