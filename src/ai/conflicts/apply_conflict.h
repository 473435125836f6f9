#pragma once
// Applying a stored conflict proposal: the accepted regions merged into the conflicted text, the
// file rewritten, and once every region is in, the file staged as resolved. Each call merges from
// the conflicted text with all regions accepted so far. The file's digest and its unmerged index
// entries must still be what the proposal last saw; a staging failure, or a record step that fails
// once the disk changed, puts the file and the index back. Blocking: call it from a worker.

#include <expected>
#include <string>

#include "ai/ai_error.h"
#include "ai/conflicts/conflict_file_write.h"
#include "ai/conflicts/conflict_records.h"
#include "ai/conflicts/conflict_session.h"
#include "ai/conflicts/conflict_session_store.h"

namespace pelmor::ai {

// The conflicted text with the replacement of every region in `applied_regions` in its place. A
// replacement takes the text's line ends: CR LF when the conflicted text holds one anywhere, else
// LF; a lone CR stays as it is.
std::string merged_conflict_text(const ConflictSession& session);

struct AppliedConflict {
  ConflictSession session;  // with the new digest, and the staged entries once resolved
  bool marked_resolved = false;
  std::string previous_bytes;  // the file before this apply, for a roll-back
};

// Writes `session` (a copy whose `applied_regions` already holds the regions to write) to its
// file, and stages it when every region is applied. Fails with the errors of safe_repository_file
// and read_bounded_file, "fileChanged", those of git_output, "noUnmergedIndex", "indexChanged",
// "unsupportedFile", "fileWriteFailed" and "conflictStageFailed"; the file and the index are then
// as they were.
std::expected<AppliedConflict, AiError> apply_conflict_session(ConflictSession session,
                                                               const ConflictWriteHook& before_rename = {});

// The whole command on the proposal under `request.proposal_id`, which it holds the turn of:
// look-up, the file and index work, and the record in the store. Refused at once while the
// proposal's regions are being regenerated ("conflictRegenerationInProgress"). Fails as the
// look-up does ("conflictProposalExpired", "conflictSessionUnavailable", "noConflictRegionsSelected",
// "conflictRegionUnknown"), as apply_conflict_session does, and with the store's error when the
// record fails, the file and the index having been put back.
std::expected<AiConflictResolutionResult, AiError> apply_conflict_proposal(
    ConflictSessionStore& store, const ApplyAiConflictProposalRequest& request,
    const ConflictWriteHook& before_rename = {});

}  // namespace pelmor::ai
