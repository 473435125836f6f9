/*
 * Fetches the zero-data-retention listing and returns its model ids. The address comes from the
 * configuration, the request gets the application's headers, and the JSON that arrives goes to
 * parse_zdr_model_ids. A failure at one step is returned unchanged and the later steps do not run.
 */
#include "ai/providers/openrouter/open_router_zdr.h"

#include <utility>

#include "ai/api/provider_request.h"
#include "ai/providers/model_page_fetch.h"
#include "ai/providers/openrouter/open_router_extension.h"
#include "ai/providers/openrouter/open_router_replies.h"

namespace pelmor::ai::openrouter {

std::expected<std::set<std::string>, AiError> fetch_zdr_models(const support::HttpClient& client,
                                                               const EffectiveAiConfiguration& config,
                                                               std::optional<std::string_view> api_key,
                                                               const OperationContext& context) {
  auto url = endpoint_with_path(config, "/endpoints/zdr");
  if (!url) return std::unexpected(std::move(url.error()));
  // Takes the address by move, so `url` is spent from here on.
  const auto request = open_router_extension().add_headers({.method = "GET", .url = std::move(*url)});
  auto reply = fetch_catalogue_json(client, request, config, api_key, context);
  if (!reply) return std::unexpected(std::move(reply.error()));
  return parse_zdr_model_ids(*reply);
}

}  // namespace pelmor::ai::openrouter
