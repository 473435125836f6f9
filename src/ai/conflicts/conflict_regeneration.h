#pragma once
// Asking again for some regions of a stored proposal whose text the user rejected. The proposal
// keeps its id and its age; only the replacement texts of the regions asked for change, and only
// while nothing of it has been written to the file.

#include <expected>

#include "ai/ai_error.h"
#include "ai/ai_operation_frame.h"
#include "ai/conflicts/conflict_records.h"

namespace pelmor::ai {

// Progress is that of a resolution run; only the usage record tells the two apart.
inline constexpr AiFrameTask conflict_regeneration_task{
    .id_prefix = "conflict-", .progress_task = "conflictResolution", .usage_task = "conflictRegeneration"};

// Refused before anything runs: no region asked for ("noConflictRegionsSelected"), no live
// proposal, a proposal with a region applied ("fileChanged"), or a region that is not one of its
// own ("conflictRegionUnknown"). Then a resolution run over the regions asked for, in the frame
// with one usage record; a file whose regions moved since the proposal was made fails "fileChanged"
// before the provider is asked. The new texts go into the proposal all together or not at all.
// The reply names the proposal and holds the regions asked for. The proposal's turn is held
// throughout, so an apply, an undo or another regeneration of it meanwhile is refused at once with
// "conflictRegenerationInProgress" (as this one is while another regeneration runs). Blocking.
std::expected<AiConflictProposalResult, AiError> regenerate_ai_conflict_regions(
    RegenerateAiConflictRegionsRequest request, const AiFrameServices& services);

}  // namespace pelmor::ai
