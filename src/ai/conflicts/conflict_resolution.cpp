/*
 * Carries one conflict resolution from the settings to a stored proposal. The provider is called
 * only after configuration, exclusions, repository prompts, runtime and consent have passed and
 * the file's regions have been read, filtered and measured. Its reply is parsed against the
 * regions that were sent. The result then goes two ways under one id: a proposal returned to the
 * caller, and a session kept in the AI state with the conflicted bytes, the unmerged index and the
 * replacement texts. The public entry wraps this run in the operation frame and sends every
 * region.
 */
#include "ai/conflicts/conflict_resolution.h"

#include <algorithm>
#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/ai_usage_recording.h"
#include "ai/api/ai_request_budget.h"
#include "ai/api/provider_loop.h"
#include "ai/commands/configuration_resolution.h"
#include "ai/commands/consent.h"
#include "ai/conflicts/conflict_prompt.h"
#include "ai/conflicts/model_conflict_reply.h"
#include "ai/conflicts/prepare_conflict.h"
#include "ai/conflicts/proposal_id.h"
#include "ai/repository/context_paths.h"
#include "ai/repository/repository_policy.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

namespace {

constexpr std::uint64_t kibibyte = 1024;

}  // namespace

// Fails with `sensitive_path` when the normalised path matches the exclusions that apply to this
// repository and configuration.
std::expected<void, AiError> require_included_conflict_file(const settings::SettingsStore& store,
                                                            const ResolveConflictWithAiRequest& request,
                                                            const EffectiveAiConfiguration& config) {
  const RepositoryContextOptions options = repository_context_options(store, request.repo_path, config);
  if (excluded_path(normalise_repository_path(request.file_path), options.exclusions)) {
    return fail(error_code::sensitive_path);
  }
  return {};
}

// `filter` holds the ids of the regions to send; without one, all are sent. Each failure up to the
// insert returns before a session is stored, so a failed run leaves no proposal behind.
std::expected<AiConflictProposalResult, AiError> resolve_conflict_with_ai_inner_filtered(
    const ResolveConflictWithAiRequest& request, AiExtensionState& ai, settings::SettingsStore& store, const AiRun& run,
    const std::optional<std::set<std::string>>& filter) {
  run.progress(ai_stage::collecting_context);
  auto resolved = configured_settings(ai, store, AiConfigurationTask::conflict_resolution, true);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  EffectiveAiConfiguration& config = resolved->configuration;
  run.use_configuration(config);
  if (config.provider == AiProvider::chat_gpt) {
    if (auto attached = ai.operations.attach_profile(run.operation_id(), config.profile_id); !attached) {
      return std::unexpected(std::move(attached.error()));
    }
    if (auto unchanged = require_unchanged_chatgpt_profile(store, config); !unchanged) {
      return std::unexpected(std::move(unchanged.error()));
    }
  }

  // This comes before the file is prepared, so that an excluded file's contents are not collected
  // for a prompt.
  if (auto included = require_included_conflict_file(store, request, config); !included) {
    return std::unexpected(std::move(included.error()));
  }
  if (auto prompts =
          apply_repository_prompts(store, request.repo_path, config, RepositoryPromptFeature::conflict_resolution);
      !prompts) {
    return std::unexpected(std::move(prompts.error()));
  }
  if (!ai.runtime) return fail(error_code::network);
  if (auto consented = require_consent(store, config); !consented) return std::unexpected(std::move(consented.error()));

  // The setting is in KiB and the sizes are in bytes: 64 gives 65536. The same limit is used for
  // preparing the file and for the finished prompt.
  const std::uint64_t limit = config.conflict_context_limit_kib * kibibyte;
  auto prepared = prepare_conflict(run.context(), request.repo_path, request.file_path, limit);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::vector<ConflictRegion> regions = std::move(prepared->regions);
  if (filter) {
    // Ids depend on position and text, so a region that was shifted or edited drops out here. As
    // ids within a file are distinct, comparing counts is enough: three asked for and two left
    // means one is gone.
    std::erase_if(regions, [&filter](const ConflictRegion& region) { return !filter->contains(region.id); });
    // A region asked for that the file no longer holds: the file moved on since the proposal was
    // made, and a reply for the rest would be merged into the wrong proposal.
    if (regions.size() < filter->size()) return fail(error_code::file_changed);
  }

  const std::string& system_text = config.conflict_resolution_prompt;
  std::string user_text = build_conflict_prompt(request.file_path, prepared->operation, regions);
  // Measured on the finished text, since labels, context and instruction add to the sides. System
  // and user text count together, in bytes, and a total equal to the limit passes. It must be
  // taken before `user_text` is moved into the call.
  const std::uint64_t total = system_text.size() + user_text.size();
  if (total > limit) return std::unexpected(context_too_large(total, config.conflict_context_limit_kib));

  run.progress(ai_stage::contacting_provider);
  AiRequestBudget budget;
  // An empty credential is passed on as none, not as an empty string.
  const ProviderCall call{
      .credential = resolved->credential.empty() ? std::nullopt : std::optional<std::string>(resolved->credential),
      .system_text = system_text,
      .user_text = std::move(user_text),
      .max_output_tokens = config.conflict_resolution_max_tokens,
      .kind = AiRequestKind::conflict_resolution};
  auto provided =
      run_provider_with_output(call, *ai.runtime, config, budget, run.context(), adapter_for(config.provider),
                               extension_for(config.provider), conflict_resolution_schema());
  if (!provided) return std::unexpected(std::move(provided.error()));
  const ProviderResult& result = provided->result;
  // The mode that worked is kept for the next run, whatever becomes of this reply.
  static_cast<void>(store.update_structured_output_modes(ai.runtime->structured_output_modes()));
  // A truncated reply is refused before parsing, as it may lack regions or break off inside a
  // text. The error takes the response metadata along because the usage report is built from the
  // outcome alone.
  if (result.truncated)
    return std::unexpected(with_provider_response(ai_error(error_code::output_truncated), result.metadata()));

  // Read as the request that got it asked for it: another run may have changed the cached mode.
  const AiStructuredOutputMode mode = provided->structured_output_mode.value_or(AiStructuredOutputMode::prompt_only);
  auto replacements = parse_conflict_replacements(result.text, regions, mode);
  if (!replacements) return std::unexpected(with_provider_response(std::move(replacements.error()), result.metadata()));
  // Checked again because the settings may have changed while the provider was answering; on a
  // failure the reply is dropped and nothing is stored.
  if (auto unchanged = require_unchanged_chatgpt_profile(store, config); !unchanged) {
    return std::unexpected(std::move(unchanged.error()));
  }

  // The id is derived from the conflicted bytes, so it must be made before they are moved into the
  // session below.
  std::string id = proposal_id(prepared->conflicted_bytes, run.context().clocks->wall());
  AiConflictProposalResult proposal{.proposal_id = id,
                                    .file_path = request.file_path,
                                    .regions = region_proposals(regions, *replacements),
                                    .usage = result.usage,
                                    .request_id = result.request_id,
                                    .generation_id = result.generation_id,
                                    .routed_provider = result.routed_provider,
                                    .routed_model = result.routed_model};
  ConflictSession session = ConflictSession::create(
      std::move(prepared->repo_path), request.file_path, std::move(prepared->conflicted_bytes),
      std::move(prepared->unmerged_index), stored_replacements(regions, *replacements), ai.conflict_sessions.now());
  // A run the frame gave up on stores nothing: nobody would ever be told the proposal's id.
  if (run.context().should_stop()) return fail(error_code::operation_cancelled);
  // Only a successful insert lets the proposal be returned, so the caller is not given an id that
  // was never stored.
  if (auto stored = ai.conflict_sessions.insert(std::move(id), std::move(session)); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  run.progress(ai_stage::complete);
  return proposal;
}

std::expected<AiConflictProposalResult, AiError> resolve_conflict_with_ai(ResolveConflictWithAiRequest request,
                                                                          const AiFrameServices& services) {
  // Taken out before the call, because the request is moved into the closure there and the order
  // in which arguments are evaluated is not fixed.
  std::string operation_id = std::move(request.operation_id);
  return run_ai_operation<AiConflictProposalResult>(
      services, conflict_resolution_task, std::move(operation_id),
      // By value: an abandoned run goes on after the frame returned. The AI state outlives it.
      [ai = &services.ai, store = services.settings, request = std::move(request)](const AiRun& run) {
        // The captured request is const inside the closure, so a copy takes the run's own id,
        // which also covers a request that came with an empty one.
        ResolveConflictWithAiRequest named = request;
        named.operation_id = run.operation_id();
        return resolve_conflict_with_ai_inner_filtered(named, *ai, *store, run, std::nullopt);
      },
      [](const std::expected<AiConflictProposalResult, AiError>& outcome) { return conflict_usage_report(outcome); });
}

}  // namespace pelmor::ai
