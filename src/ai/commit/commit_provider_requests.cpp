/*
 * Sends commit-message requests to the provider and condenses a diff into summaries when asked to.
 * Every request made here goes through run_commit_provider, which refuses one over the context
 * limit before the provider is called. Summaries are made in two ways, one per diff chunk or one
 * per group of earlier summaries, and both collect texts and usage in a CommitSummaries. The
 * configuration behind the inputs is shared and can change on the way, because an unsupported
 * effort setting is noted in it.
 */
#include "ai/commit/commit_provider_requests.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ai/ai_usage_recording.h"
#include "ai/api/provider_loop.h"
#include "ai/commit/commit_context_text.h"
#include "support/saturating_add.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

constexpr std::string_view chunk_prompt =
    "Summarise this staged Git diff chunk for a later commit-message writer in at most 120 words. State only "
    "concrete changes and their purpose. Do not review the code, give advice, or write a commit message. Return "
    "concise plain text.";
constexpr std::string_view group_prompt =
    "Consolidate these staged-change summaries for a later commit-message writer in at most 120 words. Preserve "
    "concrete changes and their purpose. Do not review the code, give advice, or write a commit message. Return "
    "concise plain text.";

// Chunks and groups are cut to 5/8 of the limit, leaving room for the prompt and the framing.
std::size_t piece_size(const EffectiveAiConfiguration& config) {
  // 640 is 5/8 of 1024: a limit of 64 KiB gives pieces of at most 40,960 bytes and leaves 24,576
  // for the rest. The cast comes before the multiplication so that the product is computed in
  // std::size_t.
  return static_cast<std::size_t>(config.commit_context_limit_kib) * 640;
}

std::uint32_t summary_tokens(const EffectiveAiConfiguration& config) {
  // A configured maximum below the summary maximum wins, so a summary is never allowed more output
  // than a commit message.
  return std::min(config.commit_message_max_tokens, commit_summary_max_tokens);
}

// Sends one summary request and keeps its reply.
std::expected<void, AiError> summarise(const CommitRequestInputs& inputs, std::string_view system,
                                       std::string_view user, CommitSummaries& into) {
  auto reply = run_commit_provider(inputs, system, user, summary_tokens(inputs.config));
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto summary = kept_summary(*reply);
  if (!summary) return std::unexpected(std::move(summary.error()));
  // Text and usage are added only once the summary is accepted, so a failed request leaves `into`
  // as it was.
  into.summaries.push_back(std::move(*summary));
  into.usage = combined_usage(into.usage, reply->usage);
  return {};
}

}  // namespace

std::uint64_t commit_context_limit_bytes(const EffectiveAiConfiguration& config) {
  return static_cast<std::uint64_t>(config.commit_context_limit_kib) * 1024;
}

std::expected<ProviderResult, AiError> run_commit_provider(const CommitRequestInputs& inputs, std::string_view system,
                                                           std::string_view user, std::uint32_t max_output_tokens) {
  // The system and user texts count together, and a request of exactly the limit is still sent.
  const std::uint64_t size = support::saturating_add(system.size(), user.size());
  if (size > commit_context_limit_bytes(inputs.config))
    return std::unexpected(context_too_large(size, inputs.config.commit_context_limit_kib));
  auto run = run_provider({.credential = inputs.credential,
                           .system_text = std::string(system),
                           .user_text = std::string(user),
                           .max_output_tokens = max_output_tokens,
                           .kind = AiRequestKind::commit_message},
                          inputs.runtime, inputs.config, inputs.budget, inputs.context);
  if (!run) return std::unexpected(std::move(run.error()));
  // `inputs` is const, but its configuration is a reference, so this write reaches the caller's
  // object and holds for later requests made with it. Other statuses leave the configuration
  // untouched.
  if (run->effort_capability.status == AiEffortStatus::unsupported)
    inputs.config.effort_capability = run->effort_capability;
  return std::move(run->result);
}

std::expected<CommitSummaries, AiError> summarise_commit_diff(const CommitRequestInputs& inputs,
                                                              std::string_view staged_diff) {
  // An empty diff gives no chunks, and so no requests and an empty result.
  const auto chunks = split_text(staged_diff, piece_size(inputs.config));
  CommitSummaries out;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::string user =
        fmt::format("Diff chunk {} of {}:\n{}\n\nSummarise this chunk now.", i + 1, chunks.size(), chunks[i]);
    // This looks at the user text alone, framing included; run_commit_provider then measures it
    // again together with the chunk prompt.
    if (user.size() > commit_context_limit_bytes(inputs.config))
      return std::unexpected(context_too_large(user.size(), inputs.config.commit_context_limit_kib));
    if (auto made = summarise(inputs, chunk_prompt, user, out); !made) return std::unexpected(std::move(made.error()));
  }
  return out;
}

std::expected<CommitSummaries, AiError> reduce_commit_summaries(const CommitRequestInputs& inputs,
                                                                const std::vector<std::string>& summaries) {
  // The joined text is cut by size and line feeds, not between summaries, so one summary can be
  // spread over two groups.
  const auto groups = split_text(fmt::format("{}", fmt::join(summaries, "\n\n")), piece_size(inputs.config));
  // Each reduction must leave fewer summaries than it was given, or repeating it would get
  // nowhere. Three summaries that fit one group go on, as 1 is below 3; a single summary gives one
  // group and ends in the error, and so does an empty list.
  if (groups.size() >= summaries.size()) return std::unexpected(ai_error(error_code::context_too_large));
  CommitSummaries out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string user =
        fmt::format("Summary group {} of {}:\n{}\n\nConsolidate this group now.", i + 1, groups.size(), groups[i]);
    if (auto made = summarise(inputs, group_prompt, user, out); !made) return std::unexpected(std::move(made.error()));
  }
  return out;
}

std::expected<std::string, AiError> kept_summary(const ProviderResult& reply) {
  // A reply cut off by the provider is refused even if its text looks usable, and before that text
  // is examined.
  if (reply.truncated) return std::unexpected(ai_error(error_code::output_truncated));
  const std::string_view text = support::trim_white_space(reply.text);
  if (text.empty()) return std::unexpected(ai_error(error_code::invalid_response));
  // A complete summary that is merely too long is shortened and marked, not refused.
  return cut_with_mark(text, commit_summary_limit);
}

}  // namespace pelmor::ai
