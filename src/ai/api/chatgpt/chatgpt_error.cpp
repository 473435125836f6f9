/*
 * Turns a failed reply, or an error event of the stream, into one AiError with a detail text and
 * response metadata. provider_error looks up the identifiers in the body and headers, mapped_code
 * chooses the error from the service's code or else the status, and shape names the layout the
 * body had. Strings taken from the reply pass redacted_diagnostic_value before they enter the
 * detail or the metadata, while the code is matched against the table in its raw form.
 */
#include "ai/api/chatgpt/chatgpt_error.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/api/provider_exchange.h"
#include "ai/api/provider_result.h"
#include "ai/provider_error_mapping.h"
#include "support/json_reply.h"

namespace pelmor::ai::chatgpt {

namespace {

using nlohmann::json;

constexpr std::array<std::pair<std::string_view, AiErrorCode>, 9> service_codes{{
    {"chatpass_v2_scope_not_authorized", error_code::chat_gpt_configuration_invalid},
    {"chatpass_v2_invalid_authorization_context", error_code::chat_gpt_configuration_invalid},
    {"subscription_sharing_route_not_supported", error_code::chat_gpt_configuration_invalid},
    {"subscription_sharing_invalid_user", error_code::chat_gpt_sign_in_required},
    {"subscription_sharing_user_not_eligible", error_code::chat_gpt_not_eligible},
    {"subscription_sharing_user_unavailable", error_code::chat_gpt_unavailable},
    {"subscription_sharing_usage_unavailable", error_code::chat_gpt_unavailable},
    {"subscription_sharing_usage_limit_exceeded", error_code::chat_gpt_usage_limit},
    {"subscription_sharing_unsupported_capability", error_code::chat_gpt_unsupported_capability},
}};

// The first of the pointers that exists, when it is a string: a later one is not consulted once an
// earlier one is there in another type.
std::optional<std::string> first_string(const json& body, std::initializer_list<std::string_view> pointers) {
  for (const auto pointer : pointers) {
    const json* value = json_at(body, pointer);
    if (value == nullptr) continue;
    // For {"error":{"code":7},"code":"x"} the search ends at the number 7 and yields none, so the
    // status decides the error and "x" is ignored.
    if (!value->is_string()) return std::nullopt;
    return value->get<std::string>();
  }
  return std::nullopt;
}

// The first of the pointers that holds a string.
std::optional<std::string> any_string(const json& body, std::initializer_list<std::string_view> pointers) {
  for (const auto pointer : pointers) {
    const json* value = json_at(body, pointer);
    if (value != nullptr && value->is_string()) return value->get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> safe_string(const json& body, std::string_view pointer) {
  const json* value = json_at(body, pointer);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return redacted_diagnostic_value(value->get_ref<const std::string&>());
}

// A code in the table wins over the status: "subscription_sharing_usage_limit_exceeded" with
// status 403 gives the usage-limit error, not the eligibility one. A code the table lacks changes
// nothing here, though the detail can still show it.
AiErrorCode mapped_code(std::uint16_t status, const std::optional<std::string>& code) {
  if (code) {
    for (const auto& [name, mapped] : service_codes) {
      if (*code == name) return mapped;
    }
  }
  if (status == 401) return error_code::chat_gpt_sign_in_required;
  if (status == 403) return error_code::chat_gpt_not_eligible;
  return error_code::chat_gpt_unavailable;
}

// The nested error is tested first, so a body with both forms is reported as "response.error",
// whereas the code lookup in provider_error prefers "/error/code".
std::string_view shape(const json& body) {
  if (json_at(body, "/response/error") != nullptr) return "response.error";
  if (json_at(body, "/error") != nullptr) return "error";
  if (json_at(body, "/detail") != nullptr) return "detail";
  return "other";
}

}  // namespace

AiError provider_error(std::uint16_t status, const std::vector<support::HttpHeader>& headers, const json& body) {
  const auto code = first_string(body, {"/error/code", "/response/error/code", "/code"});
  const auto param = any_string(body, {"/error/param", "/response/error/param", "/param"});
  const auto request = reply_request_id(headers);
  const auto safe_request = request ? redacted_diagnostic_value(*request) : std::nullopt;

  std::string detail = "status=" + std::to_string(status) + "; shape=" + std::string(shape(body));
  // A text that is absent or that the redaction turns down leaves out its label as well. The text
  // shown is the redaction's result, not the input.
  const auto add = [&](std::string_view label, const std::optional<std::string>& text) {
    const auto safe = text ? redacted_diagnostic_value(*text) : std::nullopt;
    if (!safe) return;
    detail += "; ";
    detail += label;
    detail += '=';
    detail += *safe;
  };
  add("code", code);
  add("param", param);
  add("request", safe_request);

  // Stream events wrap the answer in "response", while other bodies carry the fields at the top.
  // The pointers below are therefore relative: for {"response":{"id":"r1"}} the "/id" lookup
  // starts inside "response" and finds "r1".
  const json* response = json_at(body, "/response");
  const json& source = response != nullptr ? *response : body;
  AiProviderResponseMetadata metadata;
  metadata.usage = AiUsage{.input_tokens = unsigned_at(source, "/usage/input_tokens"),
                           .output_tokens = unsigned_at(source, "/usage/output_tokens"),
                           .reasoning_tokens = unsigned_at(source, "/usage/output_tokens_details/reasoning_tokens"),
                           .cached_tokens = unsigned_at(source, "/usage/input_tokens_details/cached_tokens")};
  metadata.request_id = safe_request;
  metadata.generation_id = safe_string(source, "/id");
  metadata.routed_model = safe_string(source, "/model");
  metadata.finish_reason = safe_string(source, "/status");
  // This is the size of the parsed body written out again, so it can differ from the bytes
  // received.
  metadata.response_bytes = support::write_json_reply(body).size();
  return with_provider_response(ai_error(mapped_code(status, code), std::move(detail)), std::move(metadata));
}

}  // namespace pelmor::ai::chatgpt
