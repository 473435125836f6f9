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

constexpr std::chrono::seconds description_timeout{120};

}  // namespace

std::optional<AiEffortCapability> claude_effort_capability(const nlohmann::json& model) {
  const auto pointer = nlohmann::json::json_pointer("/capabilities/effort");
  if (!model.is_object() || !model.contains(pointer)) return std::nullopt;
  const nlohmann::json& effort = model.at(pointer);
  AiEffortCapability capability{.status = AiEffortStatus::unsupported};
  constexpr std::pair<std::string_view, AiReasoningPreference> levels[] = {
      {"low", AiReasoningPreference::low}, {"medium", AiReasoningPreference::medium}, {"high", AiReasoningPreference::high}};
  for (const auto& [name, level] : levels) {
    const auto supported = nlohmann::json::json_pointer("/" + std::string(name) + "/supported");
    if (effort.is_object() && effort.contains(supported) && effort.at(supported) == true) {
      capability.levels.push_back(level);
    }
  }
  if (!capability.levels.empty()) capability.status = AiEffortStatus::supported;
  return capability;
}

std::optional<AiEffortCapability> discover_effort(const support::HttpClient& client,
                                                  const EffectiveAiConfiguration& config, std::string_view credential,
                                                  const OperationContext& context) {
  if (config.provider != AiProvider::claude || config.models_path.empty()) return std::nullopt;
  std::string_view path = config.models_path;
  while (path.ends_with('/')) path.remove_suffix(1);
  const auto url = endpoint_with_path(config, std::string(path) + "/{model}");
  if (!url) return std::nullopt;
  ProviderRequest request = claude_adapter().add_protocol_headers({.method = "GET", .url = *url});
  const auto reply =
      send_provider_request(client, std::move(request), config,
                            credential.empty() ? std::nullopt : std::optional<std::string_view>(credential), context,
                            {.timeout = description_timeout, .reply_cap = answer_reply_cap});
  if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
  const auto body = nlohmann::json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return claude_effort_capability(body);
}

}  // namespace pelmor::ai
