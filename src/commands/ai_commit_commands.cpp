/*
 * Runs commit-message generation inside the shared AI operation frame and offers it to the pages
 * in two forms, a list of candidates or a single one. Both commands build a request, wrap the
 * state in frame services and go through run_commit_generation, then reshape its vector. The
 * context preview takes a separate path with no frame, so it has no event callback.
 */
#include "commands/ai_commit_commands.h"
#include "settings/settings_store.h"

#include <chrono>

#include "ai/ai_extension_state.h"
#include "ai/commit/commit_context_preview.h"
#include "ai/commit/commit_generation.h"

namespace pelmor::commands {

namespace {

ai::AiFrameServices frame_services(const AppState& state, AppHandle& app) {
  // The event callback holds the application handle by reference, so the handle must outlive
  // whatever keeps these services.
  return ai::AiFrameServices{.ai = *state.ai,
                             .settings = state.settings(),
                             .events = [&app](std::string_view event, const nlohmann::ordered_json& payload) {
                               app.emit_event(event, payload);
                             }};
}

}  // namespace

std::expected<std::vector<ai::AiCommitMessageResult>, ai::AiError> run_commit_generation(
    const ai::AiFrameServices& services, ai::GenerateAiCommitMessagesRequest request) {
  // Copied before the request is moved into the worker below, as the frame needs the id as well.
  std::string operation_id = request.operation_id;
  // The worker's closure owns the request and its own copy of the settings handle, but it reaches
  // the AI state through a pointer. That state must therefore outlive a worker the frame has given
  // up on.
  return ai::run_ai_operation<std::vector<ai::AiCommitMessageResult>>(
      services, ai::commit_frame_task, std::move(operation_id),
      // The worker may outlive this call once the frame gave up on it: it holds what it reaches.
      [ai = &services.ai, store = services.settings, request = std::move(request)](const ai::AiRun& run) mutable {
        // The frame settles the final id, which may differ from the requested one when that was
        // empty. Writing it back makes the generation work under the id the run is registered
        // with.
        request.operation_id = run.operation_id();
        return ai::generate_ai_commit_messages_inner(request, *ai, *store, run);
      },
      ai::commit_usage_report);
}

std::expected<ai::AiCommitCandidatesResult, ai::AiError> generate_ai_commit_messages(
    ai::GenerateAiCommitMessagesRequest request, Managed<AppState> state, AppHandle& app) {
  auto candidates = run_commit_generation(frame_services(state.value, app), std::move(request));
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  return ai::AiCommitCandidatesResult{.candidates = std::move(*candidates)};
}

std::expected<ai::AiCommitMessageResult, ai::AiError> generate_ai_commit_message(std::string repo_path,
                                                                                 std::uint32_t subject_limit,
                                                                                 Managed<AppState> state,
                                                                                 AppHandle& app) {
  // Fields not named here keep their defaults. The id is made from an empty one, the frame's
  // prefix and the current time, because this command takes none from the page.
  ai::GenerateAiCommitMessagesRequest request{
      .repo_path = std::move(repo_path),
      .subject_limit = subject_limit,
      .operation_id = ai::resolved_operation_id({}, ai::commit_frame_task.id_prefix, std::chrono::system_clock::now())};
  auto candidates = run_commit_generation(frame_services(state.value, app), std::move(request));
  if (!candidates) return std::unexpected(std::move(candidates.error()));
  // A run can succeed with no candidates. Taking front() of an empty vector would be undefined, so
  // that case becomes an invalid response error.
  if (candidates->empty()) return std::unexpected(ai::ai_error(ai::error_code::invalid_response));
  return std::move(candidates->front());
}

std::expected<ai::AiContextPreview, ai::AiError> get_ai_commit_context_preview(
    std::string repo_path, std::uint32_t subject_limit, std::optional<ai::AiCommitWorkflow> workflow,
    std::optional<std::string> existing_message, Managed<AppState> state) {
  // A missing workflow counts as the normal one and a missing message as an empty string.
  return ai::commit_context_preview(*state.value.ai, *state.value.settings(),
                                    {.repo_path = std::move(repo_path),
                                     .subject_limit = subject_limit,
                                     .workflow = workflow.value_or(ai::AiCommitWorkflow::normal),
                                     .existing_message = std::move(existing_message).value_or(std::string())});
}

void register_ai_commit_commands(CommandRegistry& registry) {
  registry.add(bind_command("generate_ai_commit_messages", generate_ai_commit_messages));
  registry.add(bind_command("generate_ai_commit_message", generate_ai_commit_message));
  registry.add(bind_command("get_ai_commit_context_preview", get_ai_commit_context_preview));
}

}  // namespace pelmor::commands
