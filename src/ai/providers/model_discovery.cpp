/*
 * Fetches a provider's whole catalogue, then filters, sorts and cuts it to the page a query asks
 * for. `discover_models` picks the route: ChatGPT answers the query on its own, Bedrock has its
 * own collector, and every other provider goes through the paging loop in `paged_catalogue`. That
 * loop carries a cursor for Claude and an offset for OpenRouter, and both are handed to
 * `fetch_model_page`, which uses the one that suits the provider. The query is applied only once
 * the catalogue is collected, because sorting a part of it would put the wrong models on the page.
 */
#include "ai/providers/model_discovery.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/api/chatgpt/chatgpt_catalogue.h"
#include "ai/api/claude/claude_adapter.h"
#include "ai/api/openai/openai_adapter.h"
#include "ai/api/provider_request.h"
#include "ai/api/provider_result.h"
#include "ai/providers/bedrock_discovery.h"
#include "ai/providers/model_matching.h"
#include "ai/providers/model_page_fetch.h"
#include "ai/providers/openrouter/open_router_model.h"
#include "ai/providers/openrouter/open_router_zdr.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

constexpr int most_paged_requests = 16;
constexpr std::size_t open_router_page = 1000;
// Equals 16 requests of 1000 entries, so OpenRouter reaches this limit no later than the request
// limit.
constexpr std::uint64_t most_open_router_entries = 16'000;

std::optional<AiModelInfo> normalise_entry(AiProvider provider, const json& entry) {
  switch (provider) {
    case AiProvider::claude:
      return normalise_claude_model(entry);
    case AiProvider::open_router:
      return openrouter::normalise_model(entry);
    default:
      return normalise_openai_compatible_model(entry);
  }
}

// The page's entries: "data" whenever the reply has it, else "models".
const json* entries_of(const json& page) {
  // The result points into `page`, so the page must outlive it. A "data" member that is no array
  // gives null even when "models" holds one.
  if (!page.is_object()) return nullptr;
  const auto data = page.find("data");
  const json* entries = data != page.end() ? &*data : nullptr;
  if (entries == nullptr) {
    const auto models = page.find("models");
    if (models != page.end()) entries = &*models;
  }
  return entries != nullptr && entries->is_array() ? entries : nullptr;
}

std::expected<std::vector<AiModelInfo>, AiError> paged_catalogue(std::optional<std::string_view> api_key,
                                                                 const AiRuntime& runtime,
                                                                 const EffectiveAiConfiguration& config,
                                                                 const OperationContext& context) {
  if (config.models_path.empty()) return std::unexpected(ai_error(error_code::model_discovery_unavailable));
  auto url = endpoint_with_path(config, config.models_path);
  if (!url) return std::unexpected(std::move(url.error()));
  // Other providers get a single request, whose reply is taken as the whole catalogue.
  const bool paged = config.provider == AiProvider::claude || config.provider == AiProvider::open_router;
  const int most_requests = paged ? most_paged_requests : 1;

  std::vector<AiModelInfo> models;
  std::optional<std::string> cursor;
  std::uint64_t offset = 0;
  for (int request = 1;; ++request) {
    auto page = fetch_model_page(*runtime.client(), config, api_key, *url, cursor, offset, context);
    if (!page) return std::unexpected(std::move(page.error()));
    const json* entries = entries_of(*page);
    if (entries == nullptr) return std::unexpected(ai_error(error_code::invalid_response));
    for (const auto& entry : *entries) {
      if (auto model = normalise_entry(config.provider, entry)) models.push_back(std::move(*model));
    }

    if (config.provider == AiProvider::claude) {
      const json* more = json_at(*page, "/has_more");
      const json* last_id = json_at(*page, "/last_id");
      // Another page needs both a true "has_more" and a string "last_id"; without the id there is
      // nothing to continue from, so the listing ends with what it has.
      if (more == nullptr || *more != true || last_id == nullptr || !last_id->is_string()) break;
      cursor = last_id->get<std::string>();
    } else if (config.provider == AiProvider::open_router) {
      // Rejected entries count too: the page was full whatever they held.
      if (entries->size() < open_router_page) break;
      // With 1400 entries the first request has offset 0 and returns 1000, the second has offset
      // 1000 and returns 400, which ends the loop above. A total that is an exact multiple of 1000
      // costs one more request, answered by an empty page.
      offset += entries->size();
      if (offset >= most_open_router_entries) return std::unexpected(ai_error(error_code::model_catalogue_too_large));
    } else {
      break;
    }
    // In effect the limit for Claude, whose listing then ends without an error. Sixteen full
    // OpenRouter pages make an offset of 16,000, which has already returned the error above.
    if (request >= most_requests) break;
  }

  if (config.provider == AiProvider::open_router) {
    // Zero retention comes from a separate listing, matched by exact id. If it cannot be fetched
    // the whole call fails, so the models are never returned with the flag unset.
    auto zero_retention = openrouter::fetch_zdr_models(*runtime.client(), config, api_key, context);
    if (!zero_retention) return std::unexpected(std::move(zero_retention.error()));
    for (auto& model : models) model.zero_data_retention = zero_retention->contains(model.id);
  }
  return models;
}

}  // namespace

std::expected<AiModelPage, AiError> discover_models(std::optional<std::string_view> api_key, const AiRuntime& runtime,
                                                    const EffectiveAiConfiguration& config, const AiModelQuery& query,
                                                    const OperationContext& context) {
  // Must come before the paging route, which would refuse a configuration without a models path.
  if (config.provider == AiProvider::chat_gpt) return chatgpt::catalogue(runtime, config, query, context);
  auto models = config.provider == AiProvider::bedrock
                    ? discover_bedrock_models(*runtime.client(), config, api_key, context)
                    : paged_catalogue(api_key, runtime, config, context);
  if (!models) return std::unexpected(std::move(models.error()));
  return select_models(std::move(*models), query);
}

AiModelPage select_models(std::vector<AiModelInfo> models, const AiModelQuery& query) {
  // Filtering comes first so that the cut counts only matching models. `erase_if` keeps the
  // remaining order, which the popularity sort depends on.
  std::erase_if(models, [&](const AiModelInfo& model) { return !model_matches(model, query); });
  sort_models(models, query.sort);
  return cut_model_page(std::move(models), query);
}

}  // namespace pelmor::ai
