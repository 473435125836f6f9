#pragma once
// What a commit-message run would send, and where, worked out as the run does it and stopped
// before the provider: nothing is sent, registered, announced or recorded. Blocking: run it from a
// task-pool thread.

#include <cstdint>
#include <expected>
#include <string>

#include "ai/ai_context_preview.h"
#include "ai/ai_error.h"
#include "ai/commit/commit_message_records.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

struct CommitPreviewRequest {
  std::string repo_path;
  std::uint32_t subject_limit = 0;
  AiCommitWorkflow workflow = AiCommitWorkflow::normal;
  std::string existing_message;
};

// The preview, or the first error of resolving and checking the configuration, the repository's
// prompt file, the context and the destination. A context over the limit is reported, not refused.
std::expected<AiContextPreview, AiError> commit_context_preview(const AiExtensionState& ai,
                                                                const settings::SettingsStore& store,
                                                                const CommitPreviewRequest& request);

}  // namespace pelmor::ai
