/*
 * Asks for the description of the configured model and reduces it to its effort levels, passing
 * through the shared sending path with its authentication, header check and size cap.
 */
#include "ai/api/claude/claude_effort.h"

#include <chrono>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/api/claude/claude_adapter.h"
#include "ai/api/provider_exchange.h"
#include "ai/api/provider_request.h"

namespace pelmor::ai {
namespace {

// Only an upper bound handed to the exchange; the operation's context takes part in setting the
// limit that is used.
constexpr std::chrono::seconds description_timeout{120};

}  // namespace

std::optional<AiEffortCapability> discover_effort(const support::HttpClient& client,
                                                  const EffectiveAiConfiguration& config, std::string_view credential,
                                                  const OperationContext& context) {
  if (config.provider != AiProvider::claude || config.models_path.empty()) return std::nullopt;
  // Trimmed so that the join below gives one slash: "/v1/models//" becomes "/v1/models", then
  // "/v1/models/{model}". The view points into config, which outlives it.
  std::string_view path = config.models_path;
  while (path.ends_with('/')) path.remove_suffix(1);
  const auto url = endpoint_with_path(config, std::string(path) + "/{model}");
  if (!url) return std::nullopt;
  // The version header has to be added here, since send_provider_request knows nothing of the
  // protocol.
  ProviderRequest request = claude_adapter().add_protocol_headers({.method = "GET", .url = *url});
  const auto reply =
      send_provider_request(client, std::move(request), config,
                            credential.empty() ? std::nullopt : std::optional<std::string_view>(credential), context,
                            {.timeout = description_timeout, .reply_cap = answer_reply_cap});
  if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
  // With exceptions turned off, malformed JSON comes back as a discarded value, which must be
  // tested before it is read.
  const auto body = nlohmann::json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return claude_effort_capability(body);
}

}  // namespace pelmor::ai
