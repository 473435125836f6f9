#pragma once
// Commit-message generation: from the staged changes of one repository to one to three candidates,
// asked of the configured provider one after another, each through a summary of the diff first
// when the whole context does not fit one request. A candidate written while the staged changes
// moved on is refused. Runs inside the operation frame, on its worker.

#include <expected>
#include <string>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_operation_frame.h"
#include "ai/ai_usage_recording.h"
#include "ai/commit/commit_message_records.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

inline constexpr std::string_view commit_progress_task = "commitMessage";
inline constexpr AiFrameTask commit_frame_task{
    .id_prefix = "commit-", .progress_task = commit_progress_task, .usage_task = commit_progress_task};

// The candidates of `request`, whose operation id is the run's, in the order they were made:
// exactly as many as it asks for. "invalidCandidateCount" outside 1 to 3, before anything else;
// "stagedChangesChanged" when the staged state differs after the last candidate; otherwise the
// first error of the configuration, consent, repository, context and provider steps.
std::expected<std::vector<AiCommitMessageResult>, AiError> generate_ai_commit_messages_inner(
    const GenerateAiCommitMessagesRequest& request, AiExtensionState& ai, settings::SettingsStore& store,
    const AiRun& run);

// The record of a commit run for its usage: the candidates' usage summed, the first one's ids.
AiUsageReport commit_usage_report(const std::expected<std::vector<AiCommitMessageResult>, AiError>& outcome);

}  // namespace pelmor::ai
