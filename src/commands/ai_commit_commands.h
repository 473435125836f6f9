#pragma once
// The commit-message commands of the page: candidates for the staged changes, one candidate with
// the defaults, and the preview of what such a run would send.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_context_preview.h"
#include "ai/ai_error.h"
#include "ai/ai_operation_frame.h"
#include "ai/commit/commit_message_records.h"
#include "commands/app_state.h"
#include "ipc/command_binding.h"

namespace pelmor::commands {

// One commit-message run in its frame: registered under the request's operation id (else a
// "commit-" one), raced against the cancel and the frame's limit, recorded once it was registered.
std::expected<std::vector<ai::AiCommitMessageResult>, ai::AiError> run_commit_generation(
    const ai::AiFrameServices& services, ai::GenerateAiCommitMessagesRequest request);

std::expected<ai::AiCommitCandidatesResult, ai::AiError> generate_ai_commit_messages(
    ai::GenerateAiCommitMessagesRequest request, Managed<AppState> state, AppHandle& app);
// The first candidate of a run with every other field at its default.
std::expected<ai::AiCommitMessageResult, ai::AiError> generate_ai_commit_message(std::string repo_path,
                                                                                 std::uint32_t subject_limit,
                                                                                 Managed<AppState> state,
                                                                                 AppHandle& app);
std::expected<ai::AiContextPreview, ai::AiError> get_ai_commit_context_preview(
    std::string repo_path, std::uint32_t subject_limit, std::optional<ai::AiCommitWorkflow> workflow,
    std::optional<std::string> existing_message, Managed<AppState> state);

void register_ai_commit_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
