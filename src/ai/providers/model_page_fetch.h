#pragma once
// One page of a provider's model catalogue, asked for up to three times: a transport failure, a
// rate limit, a redirect or a server error is tried again at once, every other refusal is final.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_error.h"
#include "ai/api/provider_request.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "support/http_client.h"

namespace pelmor::ai {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The URL with its path replaced by `path` when one is given, and the pairs appended to its query.
std::expected<std::string, AiError> catalogue_url(std::string_view url, std::optional<std::string_view> path,
                                                  const QueryPairs& pairs);

// The JSON of the first 2xx reply to a GET of `request` (its URL and own headers set), sent with
// the configuration's extra headers and credential as every provider request is, 120 s and 4 MiB
// for each attempt. "invalidResponse" for a 2xx body that is not JSON; a 4xx but 429 is returned
// at once with the error of its status; after three failed attempts the last one's error.
std::expected<nlohmann::json, AiError> fetch_catalogue_json(const support::HttpClient& client,
                                                            const ProviderRequest& request,
                                                            const EffectiveAiConfiguration& config,
                                                            std::optional<std::string_view> api_key,
                                                            const OperationContext& context);

// One page at `url`: Anthropic's with its version header and, after the first page, "after_id"
// from `cursor`; OpenRouter's with "limit=1000&offset=N" and the application's three headers.
std::expected<nlohmann::json, AiError> fetch_model_page(const support::HttpClient& client,
                                                        const EffectiveAiConfiguration& config,
                                                        std::optional<std::string_view> api_key, std::string_view url,
                                                        std::optional<std::string_view> cursor, std::uint64_t offset,
                                                        const OperationContext& context);

}  // namespace pelmor::ai
