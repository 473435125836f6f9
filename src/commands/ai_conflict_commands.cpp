#include "commands/ai_conflict_commands.h"

#include <utility>

#include "ai/conflicts/apply_conflict.h"
#include "ai/conflicts/conflict_resolution.h"
#include "ai/conflicts/undo_conflict.h"

namespace pelmor::commands {

std::expected<ai::AiConflictProposalResult, ai::AiError> resolve_conflict_with_ai(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state, AppHandle& app) {
  const ai::AiFrameServices services{.ai = *state.value.ai,
                                     .git = state.value.git,
                                     .events = [&app](std::string_view event, const nlohmann::ordered_json& payload) {
                                       app.emit_event(event, payload);
                                     }};
  return ai::resolve_conflict_with_ai(std::move(request), services);
}

std::expected<ai::AiConflictResolutionResult, ai::AiError> apply_ai_conflict_proposal(
    ai::ApplyAiConflictProposalRequest request, Managed<AppState> state) {
  return ai::apply_conflict_proposal(state.value.ai->conflict_sessions, request);
}

std::expected<ai::AiConflictResolutionResult, ai::AiError> undo_ai_conflict_proposal(std::string proposal_id,
                                                                                     Managed<AppState> state) {
  return ai::undo_conflict_proposal(state.value.ai->conflict_sessions, proposal_id);
}

std::expected<ai::AiConflictBatchUndoResult, ai::AiError> undo_ai_conflict_batch(std::vector<std::string> proposal_ids,
                                                                                 Managed<AppState> state) {
  return ai::undo_conflict_batch(state.value.ai->conflict_sessions, proposal_ids);
}

void register_ai_conflict_commands(CommandRegistry& registry) {
  registry.add(bind_command("resolve_conflict_with_ai", resolve_conflict_with_ai));
  registry.add(bind_command("apply_ai_conflict_proposal", apply_ai_conflict_proposal));
  registry.add(bind_command("undo_ai_conflict_proposal", undo_ai_conflict_proposal));
  registry.add(bind_command("undo_ai_conflict_batch", undo_ai_conflict_batch));
}

}  // namespace pelmor::commands
