#pragma once
// The models a signed-in ChatGPT account offers, in the account's own order. Every listing also
// replaces the account's cached catalogue, which requests are checked against.

#include <expected>

#include "ai/ai_error.h"
#include "ai/ai_model_page.h"
#include "ai/ai_model_query.h"
#include "ai/ai_runtime.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"

namespace pelmor::ai::chatgpt {

// The fixed route's model list with the account's access token, one attempt; the query filters
// and pages it but never reorders it. The route's and the account's errors come first, before
// any request.
std::expected<AiModelPage, AiError> catalogue(const AiRuntime& runtime, const EffectiveAiConfiguration& config,
                                              const AiModelQuery& query, const OperationContext& context);

}  // namespace pelmor::ai::chatgpt
