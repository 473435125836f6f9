/*
 * Hands the page's writing requests to the AI writing logic and returns its result or AiError
 * unchanged. Both commands draw the AI state and the settings store from the shared AppState;
 * generating also gets a callback for emitting events.
 */
#include "commands/ai_writing_commands.h"
#include "settings/settings_store.h"

#include <utility>

#include "ai/writing/writing_generation.h"
#include "ai/writing/writing_preview.h"

namespace pelmor::commands {

std::expected<ai::AiWritingResult, ai::AiError> generate_ai_writing(ai::GenerateAiWritingRequest request,
                                                                    Managed<AppState> state, AppHandle& app) {
  // The callback refers to the caller's AppHandle and owns nothing, so it may be used only while
  // that handle lives.
  const ai::AiFrameServices services{.ai = *state.value.ai,
                                     .settings = state.value.settings(),
                                     .events = [&app](std::string_view event, const nlohmann::ordered_json& payload) {
                                       app.emit_event(event, payload);
                                     }};
  return ai::generate_ai_writing(services, std::move(request));
}

std::expected<ai::AiContextPreview, ai::AiError> get_ai_writing_context_preview(
    ai::AiWritingContextPreviewRequest request, Managed<AppState> state) {
  // The pointer returned by settings() lives until this full expression ends, which keeps the
  // store alive throughout the preview.
  return ai::writing_context_preview(*state.value.ai, *state.value.settings(), request);
}

void register_ai_writing_commands(CommandRegistry& registry) {
  registry.add(bind_command("generate_ai_writing", generate_ai_writing));
  registry.add(bind_command("get_ai_writing_context_preview", get_ai_writing_context_preview));
}

}  // namespace pelmor::commands
