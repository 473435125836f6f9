#pragma once
// The last step of a files-only copy puts the staged result in the destination's place by renames
// within one file system: a missing destination becomes the result; an existing one keeps its own
// folder (and its `.git` when it is a repository), its other entries move into the staging folder's
// "backup" and the result's entries move in. A failure or a cancel while moving moves everything
// back; only when that fails too does the backup stay, named by "rollbackFailure".

#include <filesystem>
#include <optional>

#include "git/local_copy/copy_support.h"
#include "git/local_copy/files_only_preparation.h"

namespace pelmor::git::local_copy {

struct StagedResult {
  std::filesystem::path destination;  // as requested
  std::filesystem::path staged_result;
  std::filesystem::path staging;
  bool destination_is_repository = false;
  std::optional<DestinationIdentity> snapshot;
};

// Before the first move, staging/"journal.json" (flushed to disk) names the destination, the backup
// and the entries about to move, so that after a crash the destination's former entries can be
// found. Every rename refuses to replace what it finds: an entry that appeared meanwhile gives
// "destinationChanged" and the moves are undone.
LocalCopyOutcome commit_staged_result(const StagedResult& staged, const git::ProgressSink& progress,
                                      const OperationCancel& cancel);

}  // namespace pelmor::git::local_copy
