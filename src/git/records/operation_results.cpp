/*
 * Turns an interpreted Git failure into the reply of a failed push. The error category is narrowed
 * to a push class, the analysis joins that class with a message and next actions, and the reply
 * wraps the analysis together with the full interpretation. The analysis is built first, because
 * the reply takes its message and repository path from it.
 */
#include "operation_results.h"

#include <utility>
#include "support/json_record.h"

namespace pelmor::git {

PushFailureKind push_failure_kind(GitErrorCategory category) {
  switch (category) {
    case GitErrorCategory::auth:
      return PushFailureKind::auth;
    case GitErrorCategory::network:
      return PushFailureKind::network;
    case GitErrorCategory::non_fast_forward:
      return PushFailureKind::non_fast_forward;
    case GitErrorCategory::no_upstream:
      return PushFailureKind::no_upstream;
    case GitErrorCategory::upstream_missing:
      return PushFailureKind::upstream_missing;
    // Categories such as index_lock or permission end here, as would a new one without its own
    // case.
    default:
      return PushFailureKind::other;
  }
}

PushRejectionAnalysis analyse_push_rejection(std::string repo_path, std::optional<std::string> current_branch,
                                             std::optional<std::string> upstream_branch,
                                             const InterpretedGitError& interpretation) {
  const PushFailureKind kind = push_failure_kind(interpretation.category);
  // A branch that was never pushed is published rather than repaired.
  std::vector<std::string> actions = kind == PushFailureKind::no_upstream
                                         ? std::vector<std::string>{std::string(publish_action)}
                                         : interpretation.suggested_actions;
  // The summary is copied, so the caller can still move the interpretation into
  // failed_push_result.
  return {
      .repo_path = std::move(repo_path),
      .current_branch = std::move(current_branch),
      .upstream_branch = std::move(upstream_branch),
      .kind = kind,
      .message = interpretation.summary,
      .suggested_next_actions = std::move(actions),
  };
}

PushResult failed_push_result(PushRejectionAnalysis rejection, InterpretedGitError interpretation,
                              std::string stderr_text, std::string backend_used) {
  // Message and path are copied while `rejection` is still whole; it is moved from only
  // afterwards. Standard error of "" becomes an absent output, but "\n" is kept as text.
  PushResult result{
      .message = rejection.message,
      .output = stderr_text.empty() ? std::nullopt : std::optional<std::string>(std::move(stderr_text)),
      .repo_path = rejection.repo_path,
      .backend_used = std::move(backend_used),
      .success = false,
  };
  result.rejection = std::move(rejection);
  result.interpreted_error = std::move(interpretation);
  return result;
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const git::OperationResult&);
// Also serves CherryPickResult, which is an alias of MergeResult.
template std::string write_json(const git::MergeResult&);
template std::string write_json(const git::RebaseResult&);
template std::string write_json(const git::PushResult&);

}  // namespace pelmor::support
