#pragma once
// The models a provider offers, as one page of the settings window's query: every catalogue page
// the provider's route gives (OpenRouter by offset, Anthropic by cursor, Bedrock's foundation
// models and inference profiles, a ChatGPT account's own list), then filtered, ordered and cut.
// Nothing partial is returned: a later page's failure fails the whole listing.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_model_page.h"
#include "ai/ai_model_query.h"
#include "ai/ai_runtime.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// "modelDiscoveryUnavailable" without a models path (but for Bedrock and ChatGPT, whose routes are
// their own), "modelCatalogueTooLarge" at 16,000 OpenRouter entries, "invalidResponse" for a
// listing without its array, and the errors of the requests.
std::expected<AiModelPage, AiError> discover_models(std::optional<std::string_view> api_key, const AiRuntime& runtime,
                                                    const EffectiveAiConfiguration& config, const AiModelQuery& query,
                                                    const OperationContext& context);

// The query's page of a whole catalogue: the models it keeps, in the order it asks for.
AiModelPage select_models(std::vector<AiModelInfo> models, const AiModelQuery& query);

}  // namespace pelmor::ai
