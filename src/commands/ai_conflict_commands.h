#pragma once
// The AI conflict commands: a proposal for every conflict region of one file, kept in memory for
// an hour, some of whose regions can be asked for again; the file itself is written only when a
// proposal is applied, region by region (a complete file is staged), and put back when it is
// undone. Whether a file could go to the AI, and what a resolution would send, are asked apart.

#include <expected>
#include <string>
#include <vector>

#include "ai/ai_context_preview.h"
#include "ai/ai_error.h"
#include "ai/conflicts/conflict_records.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

// Progress as "ai-operation-progress" events to every window.
std::expected<ai::AiConflictProposalResult, ai::AiError> resolve_conflict_with_ai(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state, AppHandle& app);
std::expected<ai::AiConflictProposalResult, ai::AiError> regenerate_ai_conflict_regions(
    ai::RegenerateAiConflictRegionsRequest request, Managed<AppState> state, AppHandle& app);

// Never fails: a file that cannot go to the AI is a reply with its reason. No run is registered.
std::expected<ai::AiConflictEligibility, std::string> get_ai_conflict_eligibility(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state);
// No run is registered, announced or recorded.
std::expected<ai::AiContextPreview, ai::AiError> get_ai_conflict_context_preview(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state);

// No provider, no operation, no event; the AI settings are not read.
std::expected<ai::AiConflictResolutionResult, ai::AiError> apply_ai_conflict_proposal(
    ai::ApplyAiConflictProposalRequest request, Managed<AppState> state);
std::expected<ai::AiConflictResolutionResult, ai::AiError> undo_ai_conflict_proposal(std::string proposal_id,
                                                                                     Managed<AppState> state);
std::expected<ai::AiConflictBatchUndoResult, ai::AiError> undo_ai_conflict_batch(std::vector<std::string> proposal_ids,
                                                                                 Managed<AppState> state);

void register_ai_conflict_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
