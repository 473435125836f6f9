/*
 * Forwards the conflict commands to the AI conflict logic, giving each group what it needs.
 * Resolving and regenerating run with frame services, so they can report progress as events. The
 * eligibility check and the preview read the AI state and the settings without an event callback.
 * Applying and undoing work on the conflict sessions in the shared AI state, which tie a proposal
 * made by one call to the later calls that name it.
 */
#include "commands/ai_conflict_commands.h"
#include "settings/settings_store.h"

#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/conflicts/apply_conflict.h"
#include "ai/conflicts/conflict_context_preview.h"
#include "ai/conflicts/conflict_eligibility.h"
#include "ai/conflicts/conflict_regeneration.h"
#include "ai/conflicts/conflict_resolution.h"
#include "ai/conflicts/undo_conflict.h"

namespace pelmor::commands {

namespace {

ai::AiFrameServices frame_services(AppState& state, AppHandle& app) {
  // The callback refers to the application handle, so the handle must live as long as these
  // services or a copy of them is in use.
  return {.ai = *state.ai,
          .settings = state.settings(),
          .events = [&app](std::string_view event, const nlohmann::ordered_json& payload) {
            app.emit_event(event, payload);
          }};
}

}  // namespace

std::expected<ai::AiConflictProposalResult, ai::AiError> resolve_conflict_with_ai(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state, AppHandle& app) {
  // The request is handed over for good. The services are a temporary that lasts until the call
  // returns, so work that goes on longer must hold its own copies.
  return ai::resolve_conflict_with_ai(std::move(request), frame_services(state.value, app));
}

std::expected<ai::AiConflictProposalResult, ai::AiError> regenerate_ai_conflict_regions(
    ai::RegenerateAiConflictRegionsRequest request, Managed<AppState> state, AppHandle& app) {
  return ai::regenerate_ai_conflict_regions(std::move(request), frame_services(state.value, app));
}

std::expected<ai::AiConflictEligibility, std::string> get_ai_conflict_eligibility(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state) {
  // The error type is a plain string here, while the neighbouring commands use AiError.
  return ai::conflict_eligibility(*state.value.ai, *state.value.settings(), request);
}

std::expected<ai::AiContextPreview, ai::AiError> get_ai_conflict_context_preview(
    ai::ResolveConflictWithAiRequest request, Managed<AppState> state) {
  return ai::conflict_context_preview(*state.value.ai, *state.value.settings(), request);
}

std::expected<ai::AiConflictResolutionResult, ai::AiError> apply_ai_conflict_proposal(
    ai::ApplyAiConflictProposalRequest request, Managed<AppState> state) {
  // The sessions are passed alone, without settings or events, so applying does not depend on the
  // current profile.
  return ai::apply_conflict_proposal(state.value.ai->conflict_sessions, request);
}

std::expected<ai::AiConflictResolutionResult, ai::AiError> undo_ai_conflict_proposal(std::string proposal_id,
                                                                                     Managed<AppState> state) {
  // The proposal is named by its id, and the page sends none of its content back.
  return ai::undo_conflict_proposal(state.value.ai->conflict_sessions, proposal_id);
}

std::expected<ai::AiConflictBatchUndoResult, ai::AiError> undo_ai_conflict_batch(std::vector<std::string> proposal_ids,
                                                                                 Managed<AppState> state) {
  // Takes several proposal ids in one call and returns one batch result, in place of a reply for
  // each id.
  return ai::undo_conflict_batch(state.value.ai->conflict_sessions, proposal_ids);
}

void register_ai_conflict_commands(CommandRegistry& registry) {
  // The names must match the pages' calls exactly. Adding one of them again elsewhere would
  // replace the body bound here.
  registry.add(bind_command("resolve_conflict_with_ai", resolve_conflict_with_ai));
  registry.add(bind_command("regenerate_ai_conflict_regions", regenerate_ai_conflict_regions));
  registry.add(bind_command("get_ai_conflict_eligibility", get_ai_conflict_eligibility));
  registry.add(bind_command("get_ai_conflict_context_preview", get_ai_conflict_context_preview));
  registry.add(bind_command("apply_ai_conflict_proposal", apply_ai_conflict_proposal));
  registry.add(bind_command("undo_ai_conflict_proposal", undo_ai_conflict_proposal));
  registry.add(bind_command("undo_ai_conflict_batch", undo_ai_conflict_batch));
}

}  // namespace pelmor::commands
