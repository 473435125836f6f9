#pragma once
// Undoing stored conflict proposals: the file gets its conflicted bytes back and, when the apply
// had staged it, its unmerged index entries; the proposal is then discarded. An unapplied proposal
// is only discarded. The file and the index must still be what the proposal last wrote, so an
// older proposal of a file that a newer one changed since fails rather than undoing that change.
// Blocking: call these from a worker.

#include <expected>
#include <string>
#include <vector>

#include "ai/ai_error.h"
#include "ai/conflicts/conflict_records.h"
#include "ai/conflicts/conflict_session.h"
#include "ai/conflicts/conflict_session_store.h"

namespace pelmor::ai {

// The file and index work of one undo. Fails with the errors of safe_repository_file and
// read_bounded_file, "fileChanged", those of git_output, "noUnmergedIndex", "indexChanged",
// "fileWriteFailed", and "conflictUndoFailed" when the index cannot be restored (the file then
// written back to what it held before).
std::expected<void, AiError> undo_conflict_session(const ConflictSession& session);

// One proposal, its turn held throughout: the reply has no region resolved and is not marked
// resolved. A failed undo keeps the proposal; one asked for while its regions are being
// regenerated is refused at once with "conflictRegenerationInProgress".
std::expected<AiConflictResolutionResult, AiError> undo_conflict_proposal(ConflictSessionStore& store,
                                                                          const std::string& proposal_id);

// The proposals one after the other in the given order, each failure kept with its code (one being
// regenerated among them, with "conflictRegenerationInProgress"). Rejects
// only when the store fails to discard an undone proposal, at once.
std::expected<AiConflictBatchUndoResult, AiError> undo_conflict_batch(ConflictSessionStore& store,
                                                                      const std::vector<std::string>& proposal_ids);

}  // namespace pelmor::ai
