/*
 * Carries one AI task to a provider and retries it in a weaker form when the provider refuses part
 * of the request. The loop picks a reasoning effort and a structured-output mode, has one request
 * made with them and reads the outcome: a result or an error ends the run, while a refusal drops
 * the effort or lowers the mode and goes round again. Requests either go to the configured
 * endpoint or, for ChatGPT, through the account transport. Rounds share the caller's budget, and
 * the runtime's remembered mode carries over from one run to the next.
 */
#include "ai/api/provider_loop.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "ai/api/bedrock_adapter.h"
#include "ai/api/chatgpt/chatgpt_transport.h"
#include "ai/api/claude/claude_adapter.h"
#include "ai/api/openai/openai_adapter.h"
#include "ai/api/provider_exchange.h"
#include "ai/api/provider_outcome.h"
#include "ai/provider_error_mapping.h"
#include "ai/providers/openrouter/open_router_extension.h"
#include "support/json_reply.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

// The level an explicit preference asks for; none for the others.
std::optional<AiReasoningPreference> explicit_level(AiReasoningPreference preference) {
  switch (preference) {
    case AiReasoningPreference::low:
    case AiReasoningPreference::medium:
    case AiReasoningPreference::high:
      return preference;
    case AiReasoningPreference::automatic:
    case AiReasoningPreference::off:
    case AiReasoningPreference::provider_default:
      break;
  }
  return std::nullopt;
}

// Whether what is known of the profile already rules the explicit level out.
bool level_ruled_out(AiReasoningPreference preference, const AiEffortCapability& capability) {
  // Only a capability of unsupported, or a supported one whose list lacks the level, rules it out;
  // unknown and accepted let the level be tried. With supported levels low and medium, a
  // preference of high gives true and medium gives false.
  const auto level = explicit_level(preference);
  if (!level) return false;
  if (capability.status == AiEffortStatus::unsupported) return true;
  return capability.status == AiEffortStatus::supported &&
         std::ranges::find(capability.levels, *level) == capability.levels.end();
}

// Attaches the reply's length to an error raised after a reply arrived, which tells an unreadable
// answer of some size from an empty one.
AiError with_body_size(AiError error, std::size_t size) {
  return with_provider_response(std::move(error), AiProviderResponseMetadata{.response_bytes = size});
}

// One request to a provider that is reached at its configured endpoint.
ProviderOutcome send_once(const ProviderCall& call, const AiRuntime& runtime, const EffectiveAiConfiguration& config,
                          AiRequestBudget& budget, const OperationContext& context, const ProtocolAdapter& adapter,
                          const OpenAiCompatibleExtension* extension, const std::optional<std::string>& effort,
                          const std::optional<AiResponseSchema>& schema, std::optional<AiStructuredOutputMode> mode) {
  // URL and body are built before the budget is charged, so a configuration that cannot form a
  // request costs nothing.
  auto url = endpoint_with_path(config, config.request_path);
  if (!url) return std::move(url.error());
  auto body = adapter.request_body(config, call.system_text, call.user_text, call.max_output_tokens, effort, schema,
                                   mode, extension);
  if (!body) return std::move(body.error());
  // A body that cannot be written as JSON is charged as too large, so it is never sent.
  if (auto charged = budget.charge(*body); !charged) return std::move(charged.error());
  // The JSON value charged above is turned into bytes only here, so nothing may change `*body`
  // between the two steps, or the charge would no longer match what is sent.
  ProviderRequest request{.method = "POST",
                          .url = std::move(*url),
                          .headers = {{.name = "Content-Type", .value = "application/json"}},
                          .body = support::write_json_reply(*body)};
  // The adapter adds its headers before the extension does; the credential and the configuration's
  // extra headers come later, in send_provider_request.
  request = adapter.add_protocol_headers(std::move(request));
  if (extension != nullptr) request = extension->add_headers(std::move(request));
  // This check comes after the charge, so a request stopped here has still been counted against
  // the budget.
  if (context.stop_requested()) return ai_error(error_code::operation_cancelled);

  // The client is dereferenced without a test: the runtime must have one by the time a request is
  // made.
  auto reply = send_provider_request(*runtime.client(), std::move(request), config, call.credential, context,
                                     {.timeout = request_timeout(call.kind), .reply_cap = answer_reply_cap});
  if (!reply) return std::move(reply.error());
  // Redirects are not followed, so a 302 counts as a failure here just as a 400 does.
  if (reply->status < 200 || reply->status > 299) {
    // The effort is tested first: a reply that both tests would recognise drops the effort and
    // leaves the mode as it is, and the mode's turn comes only if the next reply refuses it too.
    if (rejected_effort(reply->status, reply->body)) return ProviderRefusal::effort_rejected;
    if (rejected_structured_output(reply->status, reply->body, mode)) {
      return ProviderRefusal::structured_output_rejected;
    }
    return provider_response_error(config, reply->status, reply->headers, reply->body);
  }
  // With exceptions switched off, malformed JSON gives a discarded value instead of a throw, and
  // so becomes an ordinary invalidResponse outcome.
  const json parsed = json::parse(reply->body, nullptr, false);
  if (parsed.is_discarded()) return with_body_size(ai_error(error_code::invalid_response), reply->body.size());
  auto result = adapter.parse_response(parsed, reply_request_id(reply->headers), extension);
  if (!result) return with_body_size(std::move(result.error()), reply->body.size());
  return std::move(*result);
}

// One request, through the account transport for ChatGPT and to the endpoint for every other.
ProviderOutcome attempt(const ProviderCall& call, AiRuntime& runtime, const EffectiveAiConfiguration& config,
                        AiRequestBudget& budget, const OperationContext& context, const ProtocolAdapter& adapter,
                        const OpenAiCompatibleExtension* extension, const std::optional<std::string>& effort,
                        const std::optional<AiResponseSchema>& schema, std::optional<AiStructuredOutputMode> mode) {
  // The adapter and the extension serve only this branch; the ChatGPT transport gets the texts,
  // effort, schema and mode and is handed the budget itself.
  if (config.provider != AiProvider::chat_gpt) {
    return send_once(call, runtime, config, budget, context, adapter, extension, effort, schema, mode);
  }
  if (auto route = config.validate_chatgpt_route(); !route) return std::move(route.error());
  // The account ID is dereferenced in the call below, so a missing one has to end here; an empty
  // one is treated the same way.
  if (!config.chatgpt_account_id || config.chatgpt_account_id->empty()) {
    return ai_error(error_code::chat_gpt_sign_in_required);
  }
  if (context.stop_requested()) return ai_error(error_code::operation_cancelled);
  return chatgpt::send_request(runtime, config,
                               {.account_id = *config.chatgpt_account_id,
                                .system_text = call.system_text,
                                .user_text = call.user_text,
                                .effort = effort,
                                .schema = schema,
                                .mode = mode,
                                .kind = call.kind},
                               budget, context);
}

// The mode after `mode` was refused; none when there is nothing left to step down to.
std::optional<AiStructuredOutputMode> next_mode(std::optional<AiStructuredOutputMode> mode,
                                                const ProtocolAdapter& adapter) {
  // No mode means that no schema was asked for, so there is no form to step down from.
  if (!mode) return std::nullopt;
  switch (*mode) {
    case AiStructuredOutputMode::json_schema:
      // With an adapter that supports JSON objects the steps are json_schema, json_object,
      // prompt_only; without that support the middle one is skipped. Each step goes strictly down,
      // which is what makes the retries end.
      return adapter.supports_json_object() ? AiStructuredOutputMode::json_object : AiStructuredOutputMode::prompt_only;
    case AiStructuredOutputMode::json_object:
      return AiStructuredOutputMode::prompt_only;
    case AiStructuredOutputMode::prompt_only:
      break;
  }
  return std::nullopt;
}

}  // namespace

const ProtocolAdapter& adapter_for(AiProvider provider) {
  switch (provider) {
    case AiProvider::claude:
      return claude_adapter();
    case AiProvider::bedrock:
      return bedrock_adapter();
    default:
      return openai_adapter();
  }
}

const OpenAiCompatibleExtension* extension_for(AiProvider provider) {
  // Null stands for "no extension", so a user of the pointer has to test it first, as send_once
  // does before adding headers.
  return provider == AiProvider::open_router ? &open_router_extension() : nullptr;
}

std::expected<ProviderRun, AiError> run_provider(const ProviderCall& call, AiRuntime& runtime,
                                                 const EffectiveAiConfiguration& config, AiRequestBudget& budget,
                                                 const OperationContext& context) {
  // run_provider_with_output does not make this check itself, so a caller that goes straight to it
  // has to keep the Disabled provider out.
  if (config.provider == AiProvider::disabled) return std::unexpected(ai_error(error_code::not_configured));
  return run_provider_with_output(call, runtime, config, budget, context, adapter_for(config.provider),
                                  extension_for(config.provider), std::nullopt);
}

std::expected<ProviderRun, AiError> run_provider_with_output(const ProviderCall& call, AiRuntime& runtime,
                                                             const EffectiveAiConfiguration& config,
                                                             AiRequestBudget& budget, const OperationContext& context,
                                                             const ProtocolAdapter& adapter,
                                                             const OpenAiCompatibleExtension* extension,
                                                             const std::optional<AiResponseSchema>& schema) {
  // A working copy: the configuration stays as given, and what the run learns leaves only through
  // ProviderRun.
  AiEffortCapability capability = config.effort_capability;
  // Settled from the profile alone, before any request is built or charged.
  if (level_ruled_out(config.reasoning_preference, capability)) {
    return std::unexpected(ai_error(error_code::reasoning_unsupported));
  }
  std::optional<std::string> effort = effort_for(config, call.kind);
  std::optional<AiStructuredOutputMode> mode;
  // Starts from the mode remembered for this configuration, so a form refused earlier need not be
  // refused again; with nothing remembered it starts at the strictest. Without a schema the mode
  // stays empty, and the cache is neither read nor written.
  if (schema) mode = runtime.structured_output_mode(config).value_or(AiStructuredOutputMode::json_schema);

  // No counter: the effort is dropped at most once and the mode steps down at most twice, and the
  // budget bounds the requests in any case.
  while (true) {
    auto outcome = attempt(call, runtime, config, budget, context, adapter, extension, effort, schema, mode);
    if (auto* result = std::get_if<ProviderResult>(&outcome)) {
      // An answer proves effort support only if an effort was sent. After a drop `effort` is
      // empty, and the unsupported status recorded below is what the caller gets.
      if (effort) capability = AiEffortCapability{.status = AiEffortStatus::accepted};
      if (mode) runtime.remember_structured_output_mode(config, *mode);
      return ProviderRun{
          .result = std::move(*result), .effort_capability = std::move(capability), .structured_output_mode = mode};
    }
    if (auto* error = std::get_if<AiError>(&outcome)) return std::unexpected(std::move(*error));
    if (std::get<ProviderRefusal>(outcome) == ProviderRefusal::effort_rejected) {
      // A refusal of an effort that was not sent cannot be repaired by dropping it; going on would
      // repeat the same request.
      if (!effort) return std::unexpected(ai_error(error_code::request_rejected));
      // An automatic "none" is what the profile already asks for when it wants no reasoning:
      // there is nothing left to drop. An explicit level is the user's choice, kept except for a
      // connection test, which reports what the model takes.
      const bool automatic = config.reasoning_preference == AiReasoningPreference::automatic;
      // Automatic with "low" refused goes on without an effort, and automatic with "none" refused
      // ends here. A preference of high ends here for a commit message but is dropped for a
      // connection test; off, which sends "none", counts as a user's choice too.
      if (automatic ? *effort == "none" : call.kind != AiRequestKind::connection_test) {
        return std::unexpected(ai_error(error_code::reasoning_unsupported));
      }
      // Since nothing sets `effort` again, a second effort refusal ends at the check above; this
      // is what limits the drop to once.
      effort.reset();
      capability = AiEffortCapability{.status = AiEffortStatus::unsupported};
      continue;
    }
    // Comes back empty when prompt_only itself was refused, or when the request had no schema and
    // so no form to refuse.
    mode = next_mode(mode, adapter);
    if (!mode) return std::unexpected(ai_error(error_code::request_rejected));
    // Stored before the retry, not after it, so the lower mode is remembered even if the retry
    // then fails for another reason.
    runtime.remember_structured_output_mode(config, *mode);
  }
}

}  // namespace pelmor::ai
