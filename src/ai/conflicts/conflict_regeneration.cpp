#include "ai/conflicts/conflict_regeneration.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_extension_state.h"
#include "ai/ai_usage_recording.h"
#include "ai/conflicts/conflict_resolution.h"

namespace pelmor::ai {

namespace {

// The stored proposal, unchanged, when every region asked for is one of its own and none of it
// has been written yet.
std::expected<ConflictSession, AiError> regeneration_look_up(ConflictSessionStore& store, std::string_view id,
                                                             const std::set<std::string>& asked) {
  return store.mutate(id, [&asked](ConflictSession& session) -> std::expected<ConflictSession, AiError> {
    if (!session.applied_regions.empty()) return fail(error_code::file_changed);
    for (const std::string& region : asked) {
      if (std::ranges::none_of(session.replacements,
                               [&region](const ConflictReplacement& stored) { return stored.id == region; })) {
        return fail(error_code::conflict_region_unknown);
      }
    }
    return session;
  });
}

// Every region asked for is checked to have a new text before any is overwritten, so that the
// proposal never holds texts of two runs.
std::expected<void, AiError> regeneration_merge(ConflictSessionStore& store, std::string_view id,
                                                const std::set<std::string>& asked,
                                                const std::vector<ConflictReplacement>& fresh) {
  return store.mutate(id, [&](ConflictSession& session) -> std::expected<void, AiError> {
    std::vector<std::pair<std::string*, const std::string*>> overwrites;
    for (ConflictReplacement& stored : session.replacements) {
      if (!asked.contains(stored.id)) continue;
      const auto found =
          std::ranges::find_if(fresh, [&stored](const ConflictReplacement& next) { return next.id == stored.id; });
      if (found == fresh.end()) return fail(error_code::conflict_region_unknown);
      overwrites.emplace_back(&stored.replacement, &found->replacement);
    }
    for (const auto& [old_text, new_text] : overwrites) *old_text = *new_text;
    return {};
  });
}

}  // namespace

std::expected<AiConflictProposalResult, AiError> regenerate_ai_conflict_regions(
    RegenerateAiConflictRegionsRequest request, const AiFrameServices& services) {
  if (request.region_ids.empty()) return fail(error_code::no_conflict_regions_selected);
  AiExtensionState& ai = services.ai;
  // Held from the look-up to the merge: an apply meanwhile would write texts the merge then
  // replaces, leaving the proposal claiming regions the file does not hold, and an undo would
  // leave the merge nothing to merge into. Both are refused while it is held.
  auto turn = ai.conflict_sessions.take_turn(request.proposal_id, ConflictTurnUse::regeneration);
  if (!turn) return std::unexpected(std::move(turn.error()));
  const std::set<std::string> asked(request.region_ids.begin(), request.region_ids.end());
  auto stored = regeneration_look_up(ai.conflict_sessions, request.proposal_id, asked);
  if (!stored) return std::unexpected(std::move(stored.error()));

  // The stored path's own bytes: a repository whose name is not UTF-8 must stay that repository.
  const ResolveConflictWithAiRequest resolve{
      .repo_path = stored->repo_path.native(), .file_path = stored->file_path, .operation_id = {}};
  auto outcome = run_ai_operation<AiConflictProposalResult>(
      services, conflict_regeneration_task, std::move(request.operation_id),
      // By value: an abandoned run goes on after the frame returned. The AI state outlives it.
      [ai = &ai, store = services.settings, resolve, asked](const AiRun& run) {
        ResolveConflictWithAiRequest named = resolve;
        named.operation_id = run.operation_id();
        return resolve_conflict_with_ai_inner_filtered(named, *ai, *store, run, asked);
      },
      [](const std::expected<AiConflictProposalResult, AiError>& result) { return conflict_usage_report(result); });
  if (!outcome) return std::unexpected(std::move(outcome.error()));

  auto fresh = ai.conflict_sessions.get(outcome->proposal_id);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  // The run's own proposal only carries the new texts over, so it goes whether the merge took them
  // or not: left behind, it would hold the file's contents in memory for the rest of the hour.
  auto merged = regeneration_merge(ai.conflict_sessions, request.proposal_id, asked, fresh->replacements);
  auto removed = ai.conflict_sessions.remove(outcome->proposal_id);
  if (!merged) return std::unexpected(std::move(merged.error()));
  if (!removed) return std::unexpected(std::move(removed.error()));
  outcome->proposal_id = std::move(request.proposal_id);
  std::erase_if(outcome->regions,
                [&asked](const AiConflictRegionProposal& region) { return !asked.contains(region.id); });
  return outcome;
}

}  // namespace pelmor::ai
