#pragma once
// The AI conflict-resolution command: a proposal for every conflict region of one file, kept in
// memory for an hour; the file itself is written only when a proposal is applied.

#include <expected>

#include "ai/ai_error.h"
#include "ai/conflicts/conflict_records.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

// Progress as "ai-operation-progress" events to every window.
std::expected<ai::AiConflictProposalResult, ai::AiError> resolve_conflict_with_ai(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state, AppHandle& app);

void register_ai_conflict_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
