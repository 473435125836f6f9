#include "commands/ai_conflict_commands.h"

#include <utility>

#include "ai/conflicts/conflict_resolution.h"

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

void register_ai_conflict_commands(CommandRegistry& registry) {
  registry.add(bind_command("resolve_conflict_with_ai", resolve_conflict_with_ai));
}

}  // namespace pelmor::commands
