#pragma once
// One commit-message candidate from the prepared system prompt and staged context: the whole
// context in one request when it fits, else a summary of the diff first; the reply checked as a
// commit message. Blocking: run it from the run's worker.

#include <expected>
#include <optional>
#include <string>

#include "ai/ai_error.h"
#include "ai/ai_runtime.h"
#include "ai/api/ai_request_budget.h"
#include "ai/commit/commit_context_text.h"
#include "ai/commit/commit_message_records.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// One candidate from the prepared system prompt and context, on copies of its own so that what
// it learns of the provider stays with it. "contextTooLarge" when the system prompt alone fills
// the context limit; "outputTruncated" for a final reply cut off; else the reply checks' errors.
std::expected<AiCommitMessageResult, AiError> generate_commit_message_from_context(
    const std::string& system_prompt, EffectiveAiConfiguration config, const CommitContext& context,
    const std::optional<std::string>& credential, AiRuntime& runtime, AiRequestBudget& budget,
    const OperationContext& operation);

}  // namespace pelmor::ai
