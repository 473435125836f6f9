#pragma once
// One AI request as the usage history keeps it: when, against what, for which task, how long, the
// provider's token and cost account and identifiers, and how it ended.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "settings/ai/ai_enumerations.h"
#include "support/json_record.h"

namespace pelmor::ai {

// The defaults only fill keys absent on reading; the AI features set every plain field.
struct AiUsageRecord {
  std::uint64_t timestamp = 0;  // seconds since the Unix epoch
  AiProvider provider = AiProvider::disabled;
  std::string profile_id;
  std::string model;
  std::string task;  // the AI task that asked, such as "commitMessage"
  std::uint64_t duration_ms = 0;
  // As the provider reported them, when it did.
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::optional<std::uint64_t> reasoning_tokens;
  std::optional<std::uint64_t> cached_tokens;
  std::optional<double> cost;
  std::optional<bool> byok;  // the provider's bring-your-own-key flag
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;  // the upstream a routing service chose
  std::optional<std::string> routed_model;
  std::optional<std::string> diagnostic;
  std::string status;  // "completed", or the code of the failure

  friend bool operator==(const AiUsageRecord&, const AiUsageRecord&) = default;
};

// A time or count of a usage record. Any u64 reads; in TOML (ai_toml_codecs.h), whose integers
// are signed 64-bit, the largest of them is written in place of a larger value, so that one count a
// provider reported cannot fail every later save of the configuration file while the record stays
// in the history.
struct UsageCountCodec : support::JsonCodec<std::uint64_t> {};

// The same for a count the provider may not report.
struct OptionalUsageCountCodec : support::OptionalCodec<std::uint64_t, UsageCountCodec> {};

constexpr auto json_description(std::type_identity<AiUsageRecord>) {
  using R = AiUsageRecord;
  using support::defaulted;
  using support::field;
  using support::nullable;
  using Count = UsageCountCodec;
  using OptionalCount = OptionalUsageCountCodec;
  return support::record<R>(
      "AiUsageRecord", field<Count>("timestamp", &R::timestamp, defaulted), field("provider", &R::provider, defaulted),
      field("profileId", &R::profile_id, defaulted), field("model", &R::model, defaulted),
      field("task", &R::task, defaulted), field<Count>("durationMs", &R::duration_ms, defaulted),
      field<OptionalCount>("inputTokens", &R::input_tokens, nullable),
      field<OptionalCount>("outputTokens", &R::output_tokens, nullable),
      field<OptionalCount>("reasoningTokens", &R::reasoning_tokens, nullable),
      field<OptionalCount>("cachedTokens", &R::cached_tokens, nullable), field("cost", &R::cost, nullable),
      field("byok", &R::byok, nullable), field("requestId", &R::request_id, nullable),
      field("generationId", &R::generation_id, nullable), field("routedProvider", &R::routed_provider, nullable),
      field("routedModel", &R::routed_model, nullable), field("diagnostic", &R::diagnostic, nullable),
      field("status", &R::status, defaulted));
}

}  // namespace pelmor::ai
