#include "ai/conflicts/apply_conflict.h"

#include <algorithm>
#include <utility>

#include "ai/conflicts/conflict_guards.h"
#include "ai/conflicts/conflict_index.h"
#include "support/crypto.h"
#include "support/utf8_decoder.h"

namespace pelmor::ai {

namespace {

// `text` with every line end as the file has them: CR LF or LF. A CR not before a LF stays.
std::string with_line_ends(std::string_view text, bool crlf) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && crlf) {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts the file back to `previous_bytes`, and its unmerged entries too once `git add` ran.
void roll_back(const ConflictSession& session, bool staged, std::string_view previous_bytes) {
  if (staged) (void)restore_unmerged_index(session.repo_path, session.file_path, session.unmerged_index);
  (void)write_atomically(session.repo_path, session.file_path, previous_bytes);
}

}  // namespace

std::string merged_conflict_text(const ConflictSession& session) {
  const bool crlf = session.conflicted_bytes.find("\r\n") != std::string::npos;
  std::string merged = session.conflicted_bytes;
  // From the end towards the start: each range still names its region when it is replaced.
  for (auto replacement = session.replacements.rbegin(); replacement != session.replacements.rend(); ++replacement) {
    if (!session.applied_regions.contains(replacement->id)) continue;
    merged.replace(replacement->range.start, replacement->range.end - replacement->range.start,
                   with_line_ends(replacement->replacement, crlf));
  }
  return merged;
}

std::expected<AppliedConflict, AiError> apply_conflict_session(ConflictSession session,
                                                               const ConflictWriteHook& before_rename) {
  auto current = read_unchanged_unmerged_file(session);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!support::is_valid_utf8(session.conflicted_bytes)) return fail(error_code::unsupported_file);

  const std::string merged = merged_conflict_text(session);
  if (auto written = write_atomically(session.repo_path, session.file_path, merged, before_rename); !written) {
    return std::unexpected(std::move(written.error()));
  }
  const bool complete = session.replacements.size() == session.applied_regions.size();
  if (complete) {
    auto staged = stage_conflict_file(session.repo_path, session.file_path);
    if (!staged) {
      roll_back(session, true, *current);
      return fail(error_code::conflict_stage_failed);
    }
    session.staged_index = std::move(*staged);
  }
  session.content_digest = support::md5(merged);
  return AppliedConflict{
      .session = std::move(session), .marked_resolved = complete, .previous_bytes = std::move(*current)};
}

std::expected<AiConflictResolutionResult, AiError> apply_conflict_proposal(
    ConflictSessionStore& store, const ApplyAiConflictProposalRequest& request,
    const ConflictWriteHook& before_rename) {
  // Held to the end: a second apply, an undo or a regeneration of this proposal waits, so the
  // stored regions never claim what another run's write took out of the file.
  auto turn = store.take_turn(request.proposal_id, ConflictTurnUse::file_work);
  if (!turn) return std::unexpected(std::move(turn.error()));
  auto looked_up =
      store.mutate(request.proposal_id, [&request](ConflictSession& stored) -> std::expected<ConflictSession, AiError> {
        if (request.region_ids.empty()) return fail(error_code::no_conflict_regions_selected);
        if (stored.replacements.empty()) return fail(error_code::conflict_region_unknown);
        for (const std::string& id : request.region_ids) {
          if (std::ranges::none_of(stored.replacements, [&id](const ConflictReplacement& r) { return r.id == id; })) {
            return fail(error_code::conflict_region_unknown);
          }
        }
        ConflictSession copy = stored;
        copy.applied_regions.insert(request.region_ids.begin(), request.region_ids.end());
        return copy;
      });
  if (!looked_up) return std::unexpected(std::move(looked_up.error()));

  std::expected<AppliedConflict, AiError> applied = fail(error_code::file_write_failed);
  try {
    applied = apply_conflict_session(std::move(*looked_up), before_rename);
  } catch (...) {
    // The work did not come to its end; what it did is not known, so nothing is recorded.
    return fail(error_code::file_write_failed);
  }
  if (!applied) return std::unexpected(std::move(applied.error()));

  const ConflictSession& done = applied->session;
  auto recorded = store.mutate(request.proposal_id, [&done](ConflictSession& stored) -> std::expected<void, AiError> {
    stored.content_digest = done.content_digest;
    stored.staged_index = done.staged_index;
    stored.applied_regions.insert(done.applied_regions.begin(), done.applied_regions.end());
    return {};
  });
  if (!recorded) {
    // The store no longer knows the proposal, so nothing could undo this write: it goes now.
    roll_back(applied->session, applied->marked_resolved, applied->previous_bytes);
    return std::unexpected(std::move(recorded.error()));
  }
  return AiConflictResolutionResult{.file_path = done.file_path,
                                    .resolved_regions = done.applied_regions.size(),
                                    .marked_resolved = applied->marked_resolved};
}

}  // namespace pelmor::ai
