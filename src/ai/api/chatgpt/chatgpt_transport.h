#pragma once
// A signed-in ChatGPT account's request: one streamed request to the fixed responses endpoint
// with the account's access token, under one deadline, watched for a sign-out or a new session
// while the answer streams in. It never retries; the fallbacks are the request loop's.

#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_runtime.h"
#include "ai/ai_structured_output_mode.h"
#include "ai/api/ai_request_budget.h"
#include "ai/api/protocol_adapter.h"
#include "ai/api/provider_outcome.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"

namespace pelmor::ai::chatgpt {

// One request, prepared by the loop. The output-token limit is not part of it: the service takes
// none from an account.
struct ChatGptRequest {
  std::string_view account_id;  // never empty
  std::string_view system_text;
  std::string_view user_text;
  const std::optional<std::string>& effort;
  const std::optional<AiResponseSchema>& schema;
  std::optional<AiStructuredOutputMode> mode;
  AiRequestKind kind = AiRequestKind::commit_message;
};

// The answer, with the completed response's "model" as the routed model and the stream's byte
// count as its size; an error; or a refusal of the effort (only when one was sent) or of the
// structured-output form (only with a mode). A new session revision, or the context's stop,
// ends the call with "operationCancelled" within about 250 ms; the account signed out ends it with
// the account store's error; the kind's time-out from the start of the call with "timeout".
ProviderOutcome send_request(const AiRuntime& runtime, const EffectiveAiConfiguration& config,
                             const ChatGptRequest& request, AiRequestBudget& budget, const OperationContext& context);

}  // namespace pelmor::ai::chatgpt
