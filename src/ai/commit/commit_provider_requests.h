#pragma once
// The provider requests of a commit-message candidate: one request that must fit the configured
// context size, and the map and reduce steps that shrink a diff too large for one request into
// summaries. Each works on the candidate's own copy of the configuration, which learns here when
// the provider refuses a reasoning effort, so that the candidate's later requests go without one.
// Blocking: run these from the run's worker.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_runtime.h"
#include "ai/ai_usage.h"
#include "ai/api/ai_request_budget.h"
#include "ai/api/provider_result.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// A stored summary holds at most this many bytes.
inline constexpr std::size_t commit_summary_limit = 1024;
// The output-token limit of a summary request, unless the commit-message limit is lower.
inline constexpr std::uint32_t commit_summary_max_tokens = 1024;

// What every request of one candidate shares.
struct CommitRequestInputs {
  const std::optional<std::string>& credential;
  AiRuntime& runtime;
  EffectiveAiConfiguration& config;  // the candidate's copy
  AiRequestBudget& budget;           // the run's, across all candidates
  const OperationContext& context;
};

struct CommitSummaries {
  std::vector<std::string> summaries;
  AiUsage usage;
};

// The commit context limit of the configuration in bytes.
std::uint64_t commit_context_limit_bytes(const EffectiveAiConfiguration& config);

// One request. "contextTooLarge" with sizes, before anything is sent, when system prompt and user
// content together exceed the limit; else the errors of the request loop.
std::expected<ProviderResult, AiError> run_commit_provider(const CommitRequestInputs& inputs, std::string_view system,
                                                           std::string_view user, std::uint32_t max_output_tokens);

// The map step: a summary per chunk of the diff, in order.
std::expected<CommitSummaries, AiError> summarise_commit_diff(const CommitRequestInputs& inputs,
                                                              std::string_view staged_diff);

// The reduce step: the summaries consolidated group by group into fewer. "contextTooLarge"
// without sizes when grouping would not shorten the list.
std::expected<CommitSummaries, AiError> reduce_commit_summaries(const CommitRequestInputs& inputs,
                                                                const std::vector<std::string>& summaries);

// A summary reply as it is kept: "outputTruncated" when it was cut off, "invalidResponse" when
// blank, else trimmed and capped at 1,024 bytes with a mark where it was cut.
std::expected<std::string, AiError> kept_summary(const ProviderResult& reply);

}  // namespace pelmor::ai
