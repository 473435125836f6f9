#pragma once
// The outcome of one provider call that succeeded, and the pieces every reply reader shares: the
// reasoning effort to ask for, and the texts and identifiers taken out of JSON replies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_error.h"
#include "ai/ai_usage.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

struct ProviderResult {
  AiUsage usage;
  std::string text;  // the model's reply
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;  // the upstream a router chose
  std::optional<std::string> routed_model;     // the model a router used
  std::optional<std::string> finish_reason;
  std::uint64_t response_bytes = 0;  // of the reply body; 0 where it was not measured
  bool truncated = false;            // cut off at the output-token limit

  // Everything but the text and the truncated flag.
  AiProviderResponseMetadata metadata() const;
};

// What a request is for; each kind has its own time-out and effort.
enum class AiRequestKind : std::uint8_t {
  connection_test = 0,
  commit_message = 1,
  conflict_resolution = 2,
  writing = 3
};

// "none", "low", "medium" or "high", or none when no effort field is to be sent.
std::optional<std::string> effort_for(const EffectiveAiConfiguration& config, AiRequestKind kind);

// A message's content: a string, or the "text" (else "content") strings of an array of parts run
// together; none when that is empty.
std::optional<std::string> response_text(const nlohmann::json& content);
// The "output_text" parts of a responses-style reply run together; none when that is empty.
std::optional<std::string> responses_output_text(const nlohmann::json& reply);
// A string as it is, a number in decimal; none for anything else.
std::optional<std::string> string_number(const nlohmann::json* value);

// The value a JSON pointer of plain names and array indexes ("/usage/cost", "/choices/0") leads
// to, or nullptr. Literal pointers only: "~" escapes are not read.
const nlohmann::json* json_at(const nlohmann::json& root, std::string_view pointer);
// The value at `pointer` when it is a JSON integer from 0 up, else none.
std::optional<std::uint64_t> unsigned_at(const nlohmann::json& root, std::string_view pointer);
// The value at `pointer` when it is a JSON string, else none.
std::optional<std::string> string_at(const nlohmann::json& root, std::string_view pointer);

}  // namespace pelmor::ai
