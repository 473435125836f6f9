#pragma once
// The writing-task commands: a review of the staged changes, a branch summary, a pull request
// description or release notes written by the configured provider, and the preview of what such a
// run would send.

#include <expected>

#include "ai/ai_context_preview.h"
#include "ai/ai_error.h"
#include "ai/writing/writing_records.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

std::expected<ai::AiWritingResult, ai::AiError> generate_ai_writing(ai::GenerateAiWritingRequest request,
                                                                    Managed<AppState> state, AppHandle& app);
std::expected<ai::AiContextPreview, ai::AiError> get_ai_writing_context_preview(
    ai::AiWritingContextPreviewRequest request, Managed<AppState> state);

void register_ai_writing_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
