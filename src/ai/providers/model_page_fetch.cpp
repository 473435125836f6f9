/*
 * Builds the request for one catalogue page and returns its reply as parsed JSON.
 * `fetch_model_page` adds the provider's paging parameters and headers, `catalogue_url` merges the
 * parameters into the address, and `fetch_catalogue_json` sends the request and repeats it after
 * failures that may pass. Only the JSON syntax is checked here; whether the page has the expected
 * members is for the caller to decide.
 */
#include "ai/providers/model_page_fetch.h"

#include <chrono>

#include "ai/api/claude/claude_adapter.h"
#include "ai/api/provider_exchange.h"
#include "ai/provider_error_mapping.h"
#include "ai/providers/openrouter/open_router_extension.h"
#include "support/url.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

constexpr int most_attempts = 3;
// Applies to each attempt, so three timeouts in a row can hold the caller for about 360 seconds.
constexpr std::chrono::seconds catalogue_timeout{120};

// Failures of the transfer itself, which another attempt may get past.
bool transport_failure(const AiError& error) {
  return error.code == error_code::timeout || error.code == error_code::network;
}

}  // namespace

std::expected<std::string, AiError> catalogue_url(std::string_view url, std::optional<std::string_view> path,
                                                  const QueryPairs& pairs) {
  auto parsed = support::parse_url(url);
  if (!parsed) return std::unexpected(ai_error(error_code::endpoint_invalid));
  if (path) parsed->path = std::string(*path);
  if (!pairs.empty()) {
    const std::string added = support::form_urlencoded(pairs);
    // Keeps a query the configured address already has: "a=1" becomes "a=1&limit=1000&offset=0".
    // An empty query is replaced, which avoids a leading "&".
    parsed->query = parsed->query && !parsed->query->empty() ? *parsed->query + "&" + added : added;
  }
  return support::serialise_url(*parsed);
}

std::expected<json, AiError> fetch_catalogue_json(const support::HttpClient& client, const ProviderRequest& request,
                                                  const EffectiveAiConfiguration& config,
                                                  std::optional<std::string_view> api_key,
                                                  const OperationContext& context) {
  // Only a starting value, as each attempt that does not return overwrites it.
  AiError last = ai_error(error_code::network);
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    auto reply = send_provider_request(client, request, config, api_key, context,
                                       {.timeout = catalogue_timeout, .reply_cap = catalogue_reply_cap});
    if (!reply) {
      if (!transport_failure(reply.error())) return std::unexpected(std::move(reply.error()));
      last = std::move(reply.error());
      continue;
    }
    if (reply->status >= 200 && reply->status <= 299) {
      // With exceptions turned off a malformed body yields a discarded value, which must be tested
      // before use.
      json parsed = json::parse(reply->body, nullptr, false);
      if (parsed.is_discarded()) return std::unexpected(ai_error(error_code::invalid_response));
      return parsed;
    }
    last = response_error(reply->status);
    // A 404 ends after one request, while a 503 or 429 is sent up to three times. 408 is final
    // here too, although `response_error` gives it the same code as 429.
    if (reply->status >= 400 && reply->status <= 499 && reply->status != 429) return std::unexpected(std::move(last));
  }
  return std::unexpected(std::move(last));
}

std::expected<json, AiError> fetch_model_page(const support::HttpClient& client, const EffectiveAiConfiguration& config,
                                              std::optional<std::string_view> api_key, std::string_view url,
                                              std::optional<std::string_view> cursor, std::uint64_t offset,
                                              const OperationContext& context) {
  QueryPairs pairs;
  if (config.provider == AiProvider::claude && cursor) pairs.emplace_back("after_id", *cursor);
  if (config.provider == AiProvider::open_router) {
    // Must equal `open_router_page` in the discovery loop, which takes a shorter page for the last
    // one. Asking for 500 here alone would end every listing after its first page.
    pairs.emplace_back("limit", "1000");
    pairs.emplace_back("offset", std::to_string(offset));
  }
  // No path is given, so the one in `url` stays and only the query grows.
  auto target = catalogue_url(url, std::nullopt, pairs);
  if (!target) return std::unexpected(std::move(target.error()));
  ProviderRequest request{.method = "GET", .url = std::move(*target)};
  if (config.provider == AiProvider::claude) request = claude_adapter().add_protocol_headers(std::move(request));
  if (config.provider == AiProvider::open_router) request = open_router_extension().add_headers(std::move(request));
  return fetch_catalogue_json(client, request, config, api_key, context);
}

}  // namespace pelmor::ai
