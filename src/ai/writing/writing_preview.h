#pragma once
// What a writing run would send, shown before anything is: the destination, the files in and out
// of the context, its size against the limit and whether recent commits are part of it. A preview
// needs no consent and no runtime, registers no run, reports no progress and records no usage.

#include <expected>

#include "ai/ai_context_preview.h"
#include "ai/ai_error.h"
#include "ai/operation_context.h"
#include "ai/writing/writing_records.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// The preview of the task's context; the size counts the context and the task's prompt, without
// an instruction. "contextTooLarge" with both sizes when that exceeds the limit; the errors of
// resolving and checking the configuration come before the repository is read. Blocking.
std::expected<AiContextPreview, AiError> writing_context_preview(const AiExtensionState& ai,
                                                                 const settings::SettingsStore& store,
                                                                 const AiWritingContextPreviewRequest& request,
                                                                 const OperationContext& context = {});

}  // namespace pelmor::ai
