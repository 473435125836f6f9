/*
 * Puts a conflicted file back as it was before a stored proposal touched it, for one proposal or
 * for a batch. Both entry points take the proposal's turn first, read its session from the store,
 * undo the file and index work, and only then remove the proposal. A failure before the removal
 * therefore leaves the proposal stored, so the undo can be asked for again. The single form
 * returns its first error, while the batch notes it under the id and goes on.
 */
#include "ai/conflicts/undo_conflict.h"

#include <utility>

#include "ai/conflicts/conflict_file_write.h"
#include "ai/conflicts/conflict_guards.h"
#include "ai/conflicts/conflict_index.h"

namespace pelmor::ai {

namespace {

// The stored proposal, once its file and index are undone; the caller holds its turn.
std::expected<ConflictSession, AiError> undo_stored(const ConflictSessionStore& store, const std::string& proposal_id) {
  auto session = store.get(proposal_id);
  if (!session) return std::unexpected(std::move(session.error()));
  // Starts as a failure because a default-constructed expected<void> would count as a success.
  std::expected<void, AiError> undone = fail(error_code::file_write_failed);
  try {
    undone = undo_conflict_session(*session);
  } catch (...) {
    // An exception from the file or index work becomes an ordinary error here, so a batch can
    // record it and go on to its next id.
    return fail(error_code::file_write_failed);
  }
  if (!undone) return std::unexpected(std::move(undone.error()));
  return session;
}

}  // namespace

std::expected<void, AiError> undo_conflict_session(const ConflictSession& session) {
  // Without a staged index the unmerged entries are still in place, so only the file's bytes have
  // to go back.
  if (!session.staged_index) {
    if (auto unchanged = read_unchanged_unmerged_file(session); !unchanged) {
      return std::unexpected(std::move(unchanged.error()));
    }
    return write_atomically(session.repo_path, session.file_path, session.conflicted_bytes);
  }
  // These bytes are kept for the write back below, should the index fail to be restored.
  auto current = read_unchanged_file(session);
  if (!current) return std::unexpected(std::move(current.error()));

  auto staged = staged_index_entries(session.repo_path, session.file_path);
  if (!staged) return std::unexpected(std::move(staged.error()));
  // Both comparisons come before the first write, so a mismatch leaves file and index as they were
  // found.
  if (*staged != *session.staged_index) return fail(error_code::index_changed);
  if (auto written = write_atomically(session.repo_path, session.file_path, session.conflicted_bytes); !written) {
    return std::unexpected(std::move(written.error()));
  }
  // The index comes last because the file step can be reversed: on failure the file gets `current`
  // again, to match the index entries that are still staged.
  if (!restore_unmerged_index(session.repo_path, session.file_path, session.unmerged_index)) {
    (void)write_atomically(session.repo_path, session.file_path, *current);
    return fail(error_code::conflict_undo_failed);
  }
  return {};
}

std::expected<AiConflictResolutionResult, AiError> undo_conflict_proposal(ConflictSessionStore& store,
                                                                          const std::string& proposal_id) {
  auto turn = store.take_turn(proposal_id, ConflictTurnUse::file_work);
  if (!turn) return std::unexpected(std::move(turn.error()));
  auto undone = undo_stored(store, proposal_id);
  if (!undone) return std::unexpected(std::move(undone.error()));
  if (auto removed = store.remove(proposal_id); !removed) return std::unexpected(std::move(removed.error()));
  return AiConflictResolutionResult{.file_path = undone->file_path, .resolved_regions = 0, .marked_resolved = false};
}

std::expected<AiConflictBatchUndoResult, AiError> undo_conflict_batch(ConflictSessionStore& store,
                                                                      const std::vector<std::string>& proposal_ids) {
  AiConflictBatchUndoResult result;
  for (const std::string& id : proposal_ids) {
    auto turn = store.take_turn(id, ConflictTurnUse::file_work);
    // A refused turn becomes a failed result of the same type, so the branch below records both
    // kinds of failure.
    auto undone = turn ? undo_stored(store, id) : std::expected<ConflictSession, AiError>(std::unexpect, turn.error());
    if (!undone) {
      result.failed.push_back({.proposal_id = id, .reason = std::string(undone.error().code.text())});
      continue;
    }
    // A store that cannot discard fails every later step alike: the batch ends with its error.
    if (auto removed = store.remove(id); !removed) return std::unexpected(std::move(removed.error()));
    ++result.undone;
  }
  return result;
}

}  // namespace pelmor::ai
