#pragma once
// OpenRouter's listing of the models it serves with zero data retention, which model discovery
// marks every model by.

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "support/http_client.h"

namespace pelmor::ai::openrouter {

// The ids of "/endpoints/zdr" under the configured endpoint, with the application's headers and
// the catalogue's three attempts; "invalidResponse" for a body that is not the listing.
std::expected<std::set<std::string>, AiError> fetch_zdr_models(const support::HttpClient& client,
                                                               const EffectiveAiConfiguration& config,
                                                               std::optional<std::string_view> api_key,
                                                               const OperationContext& context);

}  // namespace pelmor::ai::openrouter
