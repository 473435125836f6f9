#pragma once
// What an AI resolution of one conflicted file would send, and where, worked out as the run does
// it and stopped before the provider: nothing is sent, registered, announced or recorded, and no
// consent or runtime is needed.

#include <expected>

#include "ai/ai_context_preview.h"
#include "ai/ai_error.h"
#include "ai/conflicts/conflict_records.h"
#include "ai/operation_context.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

// The preview, or the first error of resolving the configuration, the exclusion patterns
// ("sensitivePath", before any prompt file is read), the repository's prompt file, checking the
// configuration, preparing the conflict within the configured limit and the destination. The
// prompts together may exceed the limit: both sizes are reported. Blocking.
std::expected<AiContextPreview, AiError> conflict_context_preview(const AiExtensionState& ai,
                                                                  const settings::SettingsStore& store,
                                                                  const ResolveConflictWithAiRequest& request,
                                                                  const OperationContext& context = {});

}  // namespace pelmor::ai
