#pragma once
// Asking the configured provider to resolve the conflict regions of one file: the file read and
// parsed, one structured request, the reply checked region by region, and the result kept as a
// proposal in the store. Nothing is written to the file or the repository here.

#include <expected>
#include <optional>
#include <set>
#include <string>

#include "ai/ai_error.h"
#include "ai/ai_operation_frame.h"
#include "ai/conflicts/conflict_records.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;
struct EffectiveAiConfiguration;

inline constexpr AiFrameTask conflict_resolution_task{
    .id_prefix = "conflict-", .progress_task = "conflictResolution", .usage_task = "conflictResolution"};

// "sensitivePath" when the repository's exclusion patterns match the file. Matched before the file
// is opened, on the path as it will be read, by the run and by every check asked before one.
std::expected<void, AiError> require_included_conflict_file(const settings::SettingsStore& store,
                                                            const ResolveConflictWithAiRequest& request,
                                                            const EffectiveAiConfiguration& config);

// One run inside the frame. Checked before anything is read: the configuration, an unchanged
// ChatGPT profile, the exclusion patterns ("sensitivePath"), the repository's prompt file, the
// runtime ("network") and consent. Then the file, kept to the regions in `filter` when there is
// one ("fileChanged" when it no longer holds each of them), and the size of both messages against
// the conflict context limit. A run stopped before its proposal is stored leaves none.
std::expected<AiConflictProposalResult, AiError> resolve_conflict_with_ai_inner_filtered(
    const ResolveConflictWithAiRequest& request, AiExtensionState& ai, settings::SettingsStore& store, const AiRun& run,
    const std::optional<std::set<std::string>>& filter);

// The whole command: the frame around an unfiltered run, with one usage record.
std::expected<AiConflictProposalResult, AiError> resolve_conflict_with_ai(ResolveConflictWithAiRequest request,
                                                                          const AiFrameServices& services);

}  // namespace pelmor::ai
