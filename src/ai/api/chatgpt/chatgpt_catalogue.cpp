/*
 * Fetches the model list of one account and turns it into a page of results. Control runs through
 * the route and account checks, then the access token, then a single GET, and only a 2xx reply
 * whose body holds a "models" array is parsed. The ids of all parsed models go to the account
 * manager's cache before the query is applied, so the cache holds the whole list while the caller
 * gets what matched.
 */
#include "ai/api/chatgpt/chatgpt_catalogue.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_cancellation_token.h"
#include "ai/ai_public_endpoints.h"
#include "ai/api/chatgpt/chatgpt_error.h"
#include "ai/api/chatgpt/chatgpt_models.h"
#include "ai/api/chatgpt/chatgpt_token.h"
#include "ai/api/provider_exchange.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/providers/model_matching.h"

namespace pelmor::ai::chatgpt {

using nlohmann::json;

std::expected<AiModelPage, AiError> catalogue(const AiRuntime& runtime, const EffectiveAiConfiguration& config,
                                              const AiModelQuery& query, const OperationContext& context) {
  if (auto route = config.validate_chatgpt_route(); !route) return std::unexpected(std::move(route.error()));
  if (!config.chatgpt_account_id || config.chatgpt_account_id->empty()) {
    return std::unexpected(ai_error(error_code::chat_gpt_sign_in_required));
  }
  const std::string& account_id = *config.chatgpt_account_id;
  AiCancellationToken cancel;
  const std::stop_callback cancel_on_stop(context.stop, [cancel] { cancel.cancel(); });
  auto access_token = token(runtime, account_id, cancel);
  if (!access_token) return std::unexpected(std::move(access_token.error()));

  support::HttpRequest request{.method = "GET",
                               .url = std::string(public_endpoint::open_ai) + "/models",
                               .headers = {{"Authorization", "Bearer " + *access_token}},
                               .timeout = context.time_limit(ai_request_timeout),
                               .stop = context.stop};
  auto reply = read_response(*runtime.client(), std::move(request), catalogue_reply_cap);
  if (!reply) return std::unexpected(std::move(reply.error()));
  // Parsing without exceptions lets an error page that is not JSON through as null, so a failed
  // status is still reported by its number; with a 2xx status, null fails the object check below.
  json body = json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) body = nullptr;
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(provider_error(reply->status, reply->headers, body));
  }
  if (!body.is_object() || !body.contains("models") || !body.at("models").is_array()) {
    return std::unexpected(ai_error(error_code::invalid_response));
  }
  std::vector<AiModelInfo> models = parse_models(body.at("models"));
  // This must come before the filter: send_request refuses a model that a cached list lacks, so
  // caching a filtered list would block models the account does offer.
  if (const auto accounts = runtime.chatgpt_accounts()) {
    std::vector<std::string> slugs;
    slugs.reserve(models.size());
    for (const auto& model : models) slugs.push_back(model.id);
    accounts->cache_catalogue(account_id, std::move(slugs));
  }
  std::erase_if(models, [&](const AiModelInfo& model) { return !model_matches(model, query); });
  return cut_model_page(std::move(models), query);
}

}  // namespace pelmor::ai::chatgpt
