/*
 * Builds one model list from two Bedrock control-plane listings. The control-plane address is
 * derived from the configured runtime endpoint, then the foundation models are fetched in one
 * request and the inference profiles page by page through a token. Both go through the same reader
 * into one vector, foundation models first, and the removal of repeated ids at the end relies on
 * that order. A failure at any step returns its error and drops what was already collected.
 */
#include "ai/providers/bedrock_discovery.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ai/providers/bedrock_models.h"
#include "ai/providers/model_page_fetch.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

// Bounds the loop even if the service keeps sending tokens; when the 16th page still carries one,
// the list is returned as read so far, without an error.
constexpr int most_profile_requests = 16;

// The array of `member` read into models; "invalidResponse" when it is no array.
template <class Normalise>
std::expected<void, AiError> append_entries(const json& page, const char* member, Normalise normalise,
                                            std::vector<AiModelInfo>& models) {
  if (!page.is_object() || !page.contains(member) || !page.at(member).is_array()) {
    return std::unexpected(ai_error(error_code::invalid_response));
  }
  for (const auto& entry : page.at(member)) {
    // An entry the reader refuses, such as one without an id, is skipped and does not fail the
    // page.
    if (auto model = normalise(entry)) models.push_back(std::move(*model));
  }
  return {};
}

}  // namespace

std::expected<std::vector<AiModelInfo>, AiError> discover_bedrock_models(const support::HttpClient& client,
                                                                         const EffectiveAiConfiguration& config,
                                                                         std::optional<std::string_view> api_key,
                                                                         const OperationContext& context) {
  auto control = bedrock_control_plane_endpoint(config);
  if (!control) return std::unexpected(std::move(control.error()));
  std::vector<AiModelInfo> models;

  auto foundation_url = catalogue_url(*control, "/foundation-models", {{"byOutputModality", "TEXT"}});
  if (!foundation_url) return std::unexpected(std::move(foundation_url.error()));
  auto foundation = fetch_model_page(client, config, api_key, *foundation_url, std::nullopt, 0, context);
  if (!foundation) return std::unexpected(std::move(foundation.error()));
  if (auto read = append_entries(*foundation, "modelSummaries", normalise_bedrock_model, models); !read) {
    return std::unexpected(std::move(read.error()));
  }

  std::optional<std::string> next_token;
  for (int request = 0; request < most_profile_requests; ++request) {
    QueryPairs pairs{{"typeEquals", "SYSTEM_DEFINED"}, {"maxResults", "1000"}};
    if (next_token) pairs.emplace_back("nextToken", *next_token);
    auto url = catalogue_url(*control, "/inference-profiles", pairs);
    if (!url) return std::unexpected(std::move(url.error()));
    auto page = fetch_model_page(client, config, api_key, *url, std::nullopt, 0, context);
    if (!page) return std::unexpected(std::move(page.error()));
    if (auto read = append_entries(*page, "inferenceProfileSummaries", normalise_bedrock_inference_profile, models);
        !read) {
      return std::unexpected(std::move(read.error()));
    }
    // `find` is called on an object here, since `append_entries` has already refused any other
    // page. A missing token or one that is no string ends the listing.
    const auto token = page->find("nextToken");
    if (token == page->end() || !token->is_string()) break;
    next_token = token->get<std::string>();
  }

  // Stable, so of two equal ids the foundation model comes first and is the one kept.
  std::ranges::stable_sort(models, {}, &AiModelInfo::id);
  // `unique` only compares neighbours, so it needs the sort above: ids b, a, b become a, b, b and
  // then a, b.
  const auto repeated = std::ranges::unique(models, {}, &AiModelInfo::id);
  models.erase(repeated.begin(), repeated.end());
  return models;
}

}  // namespace pelmor::ai
