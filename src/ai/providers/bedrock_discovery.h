#pragma once
// Amazon Bedrock's catalogue from its control plane: the foundation models with text output, then
// the system-defined inference profiles, followed page by page.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_model_info.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "support/http_client.h"

namespace pelmor::ai {

// Both listings in byte order of the id, each id once: a foundation model wins over an inference
// profile of the same id. At most 16 requests for the inference profiles.
std::expected<std::vector<AiModelInfo>, AiError> discover_bedrock_models(const support::HttpClient& client,
                                                                         const EffectiveAiConfiguration& config,
                                                                         std::optional<std::string_view> api_key,
                                                                         const OperationContext& context);

}  // namespace pelmor::ai
