/*
 * Carries out one generation run, from the configuration through consent and context to the
 * candidates, and sums up its usage. One context, one system prompt and one request budget serve
 * all candidates, which are requested in sequence. The snapshot stored with the context is
 * compared with a fresh one after the last reply, and a difference discards the whole result. Any
 * failing step ends the run with its error, so callers get either the full number of candidates or
 * none.
 */
#include "ai/commit/commit_generation.h"

#include "ai/ai_extension_state.h"
#include "ai/ai_usage_recording.h"
#include "ai/commands/configuration_resolution.h"
#include "ai/commands/consent.h"
#include "ai/commit/commit_candidate.h"
#include "ai/commit/commit_context.h"
#include "ai/commit/commit_prompt.h"
#include "ai/repository/repository_policy.h"

namespace pelmor::ai {

namespace {

constexpr std::uint8_t most_candidates = 3;

}  // namespace

std::expected<std::vector<AiCommitMessageResult>, AiError> generate_ai_commit_messages_inner(
    const GenerateAiCommitMessagesRequest& request, AiExtensionState& ai, settings::SettingsStore& store,
    const AiRun& run) {
  if (request.candidate_count == 0 || request.candidate_count > most_candidates)
    return std::unexpected(ai_error(error_code::invalid_candidate_count));
  run.progress(ai_stage::collecting_context);

  auto resolved = configured_settings(ai, store, AiConfigurationTask::commit_message, true);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // This is a reference into `resolved`, so the repository's prompts are applied to the object
  // stored there, and `resolved` must live as long as `config` is used.
  EffectiveAiConfiguration& config = resolved->configuration;
  run.use_configuration(config);
  // The profile is attached to the operation first and compared afterwards, so a change made
  // between resolving the configuration and attaching is still noticed. The comparison is repeated
  // before each candidate and after the last one, because provider calls take time.
  if (config.provider == AiProvider::chat_gpt) {
    if (auto attached = ai.operations.attach_profile(run.operation_id(), config.profile_id); !attached)
      return std::unexpected(std::move(attached.error()));
    if (auto same = require_unchanged_chatgpt_profile(store, config); !same) return std::unexpected(same.error());
  }
  const std::filesystem::path repository(request.repo_path);
  if (auto applied = apply_repository_prompts(store, repository, config, RepositoryPromptFeature::commit_message);
      !applied)
    return std::unexpected(std::move(applied.error()));
  // The loop below dereferences the runtime, so a missing one has to end the run here; it is
  // reported as a network error.
  if (!ai.runtime) return std::unexpected(ai_error(error_code::network));
  // Consent is settled before the staged changes are read and before any provider call in this
  // function.
  if (auto consented = require_consent(store, config); !consented) return std::unexpected(consented.error());

  const auto options = repository_context_options(store, repository, config);
  auto context = build_commit_context(run.context(), repository, request.subject_limit, options.include_commit_history,
                                      options.exclusions, request.workflow, request.existing_message);
  if (!context) return std::unexpected(std::move(context.error()));
  const auto snapshot = context->snapshot;
  auto system_prompt = commit_system_prompt(config, request);
  if (!system_prompt) return std::unexpected(std::move(system_prompt.error()));
  run.progress(ai_stage::contacting_provider);

  // An empty credential is passed on as no credential at all.
  const std::optional<std::string> credential =
      resolved->credential.empty() ? std::nullopt : std::optional<std::string>(resolved->credential);
  // Created outside the loop, so that the candidates draw on one shared budget and do not each
  // start with a new one.
  AiRequestBudget budget;
  std::vector<AiCommitMessageResult> candidates;
  candidates.reserve(request.candidate_count);
  for (std::uint8_t i = 0; i < request.candidate_count; ++i) {
    if (auto same = require_unchanged_chatgpt_profile(store, config); !same) return std::unexpected(same.error());
    auto candidate = generate_commit_message_from_context(*system_prompt, config, *context, credential, *ai.runtime,
                                                          budget, run.context());
    // Candidates already made are dropped when a later one fails.
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    candidates.push_back(std::move(*candidate));
  }

  // Reading the staged state only after the last reply covers changes made during any of the
  // provider calls. Comparing inside the loop alone would miss those made during the final one.
  auto after = staged_snapshot(run.context(), repository);
  if (!after) return std::unexpected(std::move(after.error()));
  if (*after != snapshot) return std::unexpected(ai_error(error_code::staged_changes_changed));
  if (auto same = require_unchanged_chatgpt_profile(store, config); !same) return std::unexpected(same.error());
  run.progress(ai_stage::complete);
  return candidates;
}

AiUsageReport commit_usage_report(const std::expected<std::vector<AiCommitMessageResult>, AiError>& outcome) {
  if (!outcome) return failure_usage_report(outcome.error());
  AiUsage usage;
  for (const auto& candidate : *outcome) usage = combined_usage(usage, candidate.usage);
  AiUsageReport report{.usage = usage, .status = std::string(completed_status)};
  // front() on an empty vector is undefined, so the ids are filled in only when there is a
  // candidate. The usage covers them all, while the ids can name just one call.
  if (!outcome->empty()) {
    const auto& first = outcome->front();
    report.request_id = first.request_id;
    report.generation_id = first.generation_id;
    report.routed_provider = first.routed_provider;
    report.routed_model = first.routed_model;
  }
  return report;
}

}  // namespace pelmor::ai
