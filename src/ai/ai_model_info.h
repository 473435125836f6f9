#pragma once
// One entry of a provider's model catalogue, as every provider's reader fills it: what a reader
// does not learn stays absent, false or empty. Prices stay the provider's decimal texts, so that
// what the user sees is what the provider wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::ai {

struct AiModelInfo {
  std::string id;  // what goes into a profile's model field
  std::optional<std::string> canonical_slug;
  std::string name;  // the id when the provider gives none
  std::optional<std::string> description;
  std::optional<std::uint64_t> context_length;  // in tokens
  std::optional<std::uint64_t> maximum_completion_tokens;
  std::vector<std::string> input_modalities;
  std::vector<std::string> output_modalities;
  std::vector<std::string> supported_parameters;
  std::optional<std::string> prompt_price;  // per token
  std::optional<std::string> completion_price;
  std::optional<std::string> request_price;  // per request
  std::optional<std::string> cache_read_price;
  std::optional<std::string> cache_write_price;
  bool reasoning = false;
  bool structured_output = false;
  std::vector<std::string> available_providers;  // the hosts that serve the model
  std::vector<std::string> quantisations;
  std::optional<double> latency;  // in seconds
  std::optional<double> throughput;
  std::optional<double> uptime;
  std::optional<double> coding_score;
  std::optional<bool> zero_data_retention;
  std::optional<std::uint64_t> created;  // a larger value is newer

  friend bool operator==(const AiModelInfo&, const AiModelInfo&) = default;
};

// Written only: every key, an absent value as null.
constexpr auto json_description(std::type_identity<AiModelInfo>) {
  using R = AiModelInfo;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "AiModelInfo", field("id", &R::id), field("canonicalSlug", &R::canonical_slug, null_when_absent),
      field("name", &R::name), field("description", &R::description, null_when_absent),
      field("contextLength", &R::context_length, null_when_absent),
      field("maximumCompletionTokens", &R::maximum_completion_tokens, null_when_absent),
      field("inputModalities", &R::input_modalities), field("outputModalities", &R::output_modalities),
      field("supportedParameters", &R::supported_parameters), field("promptPrice", &R::prompt_price, null_when_absent),
      field("completionPrice", &R::completion_price, null_when_absent),
      field("requestPrice", &R::request_price, null_when_absent),
      field("cacheReadPrice", &R::cache_read_price, null_when_absent),
      field("cacheWritePrice", &R::cache_write_price, null_when_absent), field("reasoning", &R::reasoning),
      field("structuredOutput", &R::structured_output), field("availableProviders", &R::available_providers),
      field("quantisations", &R::quantisations), field("latency", &R::latency, null_when_absent),
      field("throughput", &R::throughput, null_when_absent), field("uptime", &R::uptime, null_when_absent),
      field("codingScore", &R::coding_score, null_when_absent),
      field("zeroDataRetention", &R::zero_data_retention, null_when_absent),
      field("created", &R::created, null_when_absent));
}

}  // namespace pelmor::ai
