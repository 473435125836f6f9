/*
 * Turns a failed provider reply into an error, and tells whether a reply refused the reasoning
 * effort or the structured output of a request. The status decides the error code; the two refusal
 * checks look at the status first and then search the lower-cased body for telling phrases. For
 * OpenRouter with diagnostics on, the error's detail becomes a line of labelled values, and
 * whatever comes from the reply passes redacted_diagnostic_value before it is added. A body that
 * is not JSON is accepted throughout and simply yields less.
 */
#include "ai/provider_error_mapping.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "support/ascii_characters.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// Lower case for ASCII letters only; the body is read as UTF-8, bad bytes replaced.
std::string lowered_body(std::string_view body) { return support::ascii_lowered(support::decode_utf8_lossy(body)); }

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// Lets callers write the words as a braced list. The span only borrows the list's array, which
// lives until the call ends.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return contains_any(text, std::span<const std::string_view>(words.begin(), words.size()));
}

bool visible_ascii_or_tab(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// The string at `pointer`, when there is one.
std::optional<std::string> string_at_pointer(const json& value, const char* pointer) {
  const json::json_pointer path(pointer);
  // `at` throws on a missing path, so `contains` has to come first.
  if (!value.contains(path)) return std::nullopt;
  const auto& found = value.at(path);
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

// A member that is a string; `fallback` only when the first is missing altogether.
std::optional<std::string> member_or(const json& object, const char* first, const char* fallback) {
  // A first member of the wrong type is not replaced: {"provider_name": 3, "provider": "x"} gives
  // none when "provider_name" is asked for first.
  const char* name = object.contains(first) ? first : fallback;
  if (!object.contains(name) || !object.at(name).is_string()) return std::nullopt;
  return object.at(name).get<std::string>();
}

// Limits the entries looked at, not those printed, so skipped entries count towards it as well.
constexpr std::size_t most_attempts = 8;

std::string openrouter_diagnostic(std::uint16_t status, const std::vector<support::HttpHeader>& headers,
                                  std::string_view body) {
  // With exceptions turned off, a body that is not JSON gives a discarded value. It is swapped for
  // null below, so the lookups find nothing and the line still carries the status and the request
  // id.
  const json reply = json::parse(body, nullptr, false);
  const json& value = reply.is_discarded() ? json() : reply;
  std::string line = "status=" + std::to_string(status);
  // A value that is missing or fails the redaction is dropped together with its label, so no empty
  // field appears.
  const auto add = [&](std::string_view label, const std::optional<std::string>& text) {
    if (!text) return;
    const auto safe = redacted_diagnostic_value(*text);
    if (!safe) return;
    line += "; ";
    line += label;
    line += '=';
    line += *safe;
  };
  auto request = support::find_header(headers, "x-request-id");
  if (!request) request = support::find_header(headers, "request-id");
  if (request && visible_ascii_or_tab(*request)) add("request", std::string(*request));
  add("generation", string_at_pointer(value, "/error/metadata/generation_id"));
  const json::json_pointer metadata_path("/error/metadata");
  if (value.contains(metadata_path) && value.at(metadata_path).is_object()) {
    const auto& metadata = value.at(metadata_path);
    add("provider", member_or(metadata, "provider_name", "provider"));
    if (metadata.contains("provider_attempts") && metadata.at("provider_attempts").is_array()) {
      std::string attempts;
      const auto& list = metadata.at("provider_attempts");
      for (std::size_t i = 0; i < list.size() && i < most_attempts; ++i) {
        if (!list[i].is_object()) continue;
        // The order of the two names is the reverse of the one used for the metadata itself.
        const auto name = member_or(list[i], "provider", "provider_name");
        const auto safe = name ? redacted_diagnostic_value(*name) : std::nullopt;
        // Names are checked one by one because the joined list could not pass as a single value: a
        // comma is not an allowed character, and eight names may exceed the length limit.
        if (!safe) continue;
        if (!attempts.empty()) attempts += ',';
        attempts += *safe;
      }
      if (!attempts.empty()) line += "; attempts=" + attempts;
    }
  }
  return line;
}

// What names the structured-output part of a request.
constexpr std::array<std::string_view, 7> structured_output_words = {
    "response_format", "json_schema",          "structured_output", "structured output",
    "text.format",     "output_config.format", "output_config"};

// The error member's own verdict: true or false when it settles the question, none when the
// whole body must decide.
std::optional<bool> error_member_verdict(const json& error) {
  if (error.contains("param") && error.at("param").is_string()) {
    const auto param = lowered_body(error.at("param").get<std::string>());
    // Only an exact name settles the matter; a param such as "response_format.type" leaves it to
    // the message.
    if (param == "response_format" || param == "output_config") return true;
  }
  if (!error.contains("message") || !error.at("message").is_string()) return std::nullopt;
  const auto message = lowered_body(error.at("message").get<std::string>());
  // This comes before the refusal phrases, so a message that announces a deprecation is not taken
  // for a refusal even if it also says "unsupported".
  if (contains_any(message, {"deprecated", "sunset"})) return false;
  const auto type = error.contains("type") && error.at("type").is_string()
                        ? lowered_body(error.at("type").get<std::string>())
                        : std::string();
  // Past this point the answer is true or none: other error types, and messages that do not name
  // the structured output, are left to the search of the whole body.
  if (type != "validation_error" && type != "invalid_request_error") return std::nullopt;
  if (!contains_any(message, structured_output_words)) return std::nullopt;
  if (contains_any(message, {"unsupported", "not supported", "unknown parameter", "unrecogni", "invalid", "must be",
                             "not allowed", "not permitted", "extra inputs", "not valid", "bad value", "wrong type"})) {
    return true;
  }
  return std::nullopt;
}

}  // namespace

// The single codes have to be tested before the ranges that contain them, or 429 would count as a
// rejected request. So 404 gives request_rejected with the detail "404", while 503, and any status
// outside 300 to 499, ends as provider_unavailable.
AiError response_error(std::uint16_t status) {
  if (status == 401 || status == 403) return ai_error(error_code::authentication);
  if (status == 408 || status == 429) return ai_error(error_code::provider_unavailable, std::to_string(status));
  if (status >= 300 && status <= 399) return ai_error(error_code::unsafe_redirect);
  if (status >= 400 && status <= 499) return ai_error(error_code::request_rejected, std::to_string(status));
  return ai_error(error_code::provider_unavailable, std::to_string(status));
}

AiError provider_response_error(const EffectiveAiConfiguration& config, std::uint16_t status,
                                const std::vector<support::HttpHeader>& headers, std::string_view body) {
  AiError error = response_error(status);
  if (config.provider != AiProvider::open_router || !config.open_router.diagnostics) return error;
  // Only the detail is replaced, the code stays: a 429 keeps provider_unavailable, but its detail
  // "429" becomes a line that starts with "status=429".
  error.detail = openrouter_diagnostic(status, headers, body);
  return error;
}

// Passes a text whole or drops it whole, without masking parts. "abc/def:1.0" passes, "a b" does
// not because of the space. Since a semicolon, comma or equals sign cannot pass either, a value
// cannot be mistaken for a separator in the diagnostic line.
std::optional<std::string> redacted_diagnostic_value(std::string_view text) {
  if (text.empty() || text.size() > 128) return std::nullopt;
  const bool safe = std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == ':' || c == '_';
  });
  if (!safe) return std::nullopt;
  return std::string(text);
}

// Needs a word for the setting and a phrase of refusal, each anywhere in the body. A 400 with
// "Unknown parameter: reasoning_effort" has both and gives true; the same text with a 422 gives
// false.
bool rejected_effort(std::uint16_t status, std::string_view body) {
  if (status != 400) return false;
  const auto text = lowered_body(body);
  return contains_any(text, {"effort", "reasoning"}) &&
         contains_any(text, {"unsupported", "not supported", "unknown parameter", "unrecognized", "unrecognised",
                             "invalid", "not allowed", "not permitted"});
}

bool rejected_structured_output(std::uint16_t status, std::string_view body,
                                std::optional<AiStructuredOutputMode> mode) {
  if (status != 400 && status != 422) return false;
  // An absent mode differs from both values, so a request that asked for neither JSON form ends
  // here with false.
  if (mode != AiStructuredOutputMode::json_schema && mode != AiStructuredOutputMode::json_object) return false;
  const auto text = lowered_body(body);
  // A mere deprecation notice for response_format is no refusal. Any "not", "invalid" or
  // "unrecogni" in the body keeps the question open for the checks below.
  if (contains_any(text, {"deprecated"}) && contains_any(text, {"response_format"}) &&
      !contains_any(text, {"not", "invalid", "unrecogni"})) {
    return false;
  }
  const json reply = json::parse(body, nullptr, false);
  if (!reply.is_discarded() && reply.is_object() && reply.contains("error") && reply.at("error").is_object()) {
    // A verdict of false ends the search just as true does; only an absent one lets the phrases
    // below decide.
    if (const auto verdict = error_member_verdict(reply.at("error"))) return *verdict;
  }
  if (!contains_any(text, structured_output_words) && !contains_any(text, {"format.", "format type"})) return false;
  // A 422 already says that the content was refused, so naming the format is enough. A 400 is more
  // general and needs a refusal phrase too: the plain text "invalid value for json_schema" has
  // both.
  if (status == 422) return true;
  return contains_any(text, {"unsupported", "not supported", "unknown parameter", "unknown", "unrecognized",
                             "unrecognised", "invalid parameter", "invalid value", "must be", "not allowed",
                             "not permitted", "extra inputs", "not valid", "bad value", "wrong type"});
}

}  // namespace pelmor::ai
