/*
 * Produces one commit message by fitting the staged context into the byte limit, asking the
 * provider once for the message and checking the reply. When the rendered context is too big, the
 * diff is first summarised through further provider requests, and the summaries take its place.
 * The token usage of all these steps is added into one total, which is returned with the message.
 * The first failing step ends the run with its error.
 */
#include "ai/commit/commit_candidate.h"

#include "ai/ai_usage_recording.h"
#include "ai/commit/commit_prompt.h"
#include "ai/commit/commit_provider_requests.h"

namespace pelmor::ai {

namespace {

// The summarised user content that fits `room`, consolidating the summaries until it does.
std::expected<std::string, AiError> summarised_content(const CommitRequestInputs& inputs, const CommitContext& context,
                                                       std::uint64_t room, AiUsage& usage) {
  // Usage is added up across the first pass and each reduction, so the caller's total includes the
  // requests made for summaries.
  auto mapped = summarise_commit_diff(inputs, context.staged_diff);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  usage = combined_usage(usage, mapped->usage);
  std::vector<std::string> summaries = std::move(mapped->summaries);
  std::string content = render_summary_context(context, summaries);
  // Each round reduces the previous round's summaries, not the diff again, and renders the context
  // anew, because the limit applies to the whole text and not to the summaries alone. The loop
  // ends when the text fits or a reduction fails.
  while (content.size() > room) {
    auto reduced = reduce_commit_summaries(inputs, summaries);
    if (!reduced) return std::unexpected(std::move(reduced.error()));
    usage = combined_usage(usage, reduced->usage);
    summaries = std::move(reduced->summaries);
    content = render_summary_context(context, summaries);
  }
  return content;
}

}  // namespace

std::expected<AiCommitMessageResult, AiError> generate_commit_message_from_context(
    const std::string& system_prompt, EffectiveAiConfiguration config, const CommitContext& context,
    const std::optional<std::string>& credential, AiRuntime& runtime, AiRequestBudget& budget,
    const OperationContext& operation) {
  const CommitRequestInputs inputs{
      .credential = credential, .runtime = runtime, .config = config, .budget = budget, .context = operation};
  const std::uint64_t limit = commit_context_limit_bytes(config);
  // Equality is refused too, so the unsigned subtraction below cannot wrap and leaves at least one
  // byte. With a limit of 65536 and a prompt of 1536 bytes, the room is 64000.
  if (limit <= system_prompt.size())
    return std::unexpected(context_too_large(system_prompt.size(), config.commit_context_limit_kib));
  const std::uint64_t room = limit - system_prompt.size();
  AiUsage usage;
  std::string content = render_commit_context(context);
  if (content.size() > room) {
    auto summarised = summarised_content(inputs, context, room, usage);
    if (!summarised) return std::unexpected(std::move(summarised.error()));
    content = std::move(*summarised);
  }
  auto reply = run_commit_provider(inputs, system_prompt, content, config.commit_message_max_tokens);
  if (!reply) return std::unexpected(std::move(reply.error()));
  usage = combined_usage(usage, reply->usage);
  // Tested before validation, since a message that was cut off could still pass as a well-formed
  // one.
  if (reply->truncated) return std::unexpected(ai_error(error_code::output_truncated));
  auto message = validate_commit_message(reply->text, context.subject_limit);
  if (!message) return std::unexpected(std::move(message.error()));
  return AiCommitMessageResult{.message = std::move(*message),
                               .usage = usage,
                               .request_id = reply->request_id,
                               .generation_id = reply->generation_id,
                               .routed_provider = reply->routed_provider,
                               .routed_model = reply->routed_model};
}

}  // namespace pelmor::ai
