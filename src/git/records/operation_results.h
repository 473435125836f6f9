#pragma once
// The replies of the commands that change a repository: the common operation result, the results of
// merge, rebase, cherry-pick, revert and push, and the analysis of a rejected push. A conflict or a
// rejected push is an outcome the command returns, not a failure of the command. Only ever written;
// `interpretedError` is left out when absent, every other optional field is written as null.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "git/records/interpreted_git_error.h"
#include "support/record_description.h"

namespace pelmor::git {

// The common reply of operations that change or check a repository.
struct OperationResult {
  std::string message;                                   // one line for the user: the outcome
  std::optional<std::string> output;                     // absent when git printed nothing but white space
  std::optional<std::string> repo_path;                  // absent when no repository is concerned
  std::string backend_used;                              // cli_backend_label, or the in-process backend's label
  std::optional<InterpretedGitError> interpreted_error;  // when a failure is part of the outcome

  friend bool operator==(const OperationResult&, const OperationResult&) = default;
};

// The reply of a merge; also of cherry-pick and revert (CherryPickResult).
struct MergeResult {
  std::string message;
  std::optional<std::string> output;
  std::optional<std::string> repo_path;
  std::string backend_used;
  std::optional<InterpretedGitError> interpreted_error;
  bool success = false;
  bool has_conflicts = false;                 // the operation stopped on conflicts
  std::vector<std::string> conflicted_files;  // as Git lists them
};

using CherryPickResult = MergeResult;

// The reply of a rebase step: a merge result and whether the rebase goes on.
struct RebaseResult {
  std::string message;
  std::optional<std::string> output;
  std::optional<std::string> repo_path;
  std::string backend_used;
  std::optional<InterpretedGitError> interpreted_error;
  bool success = false;
  bool has_conflicts = false;
  std::vector<std::string> conflicted_files;
  bool rebase_in_progress = false;  // after the step
};

// The class of a failed push. Written in kebab case, in this order.
enum class PushFailureKind { non_fast_forward, no_upstream, upstream_missing, auth, network, other };

// Why a push failed, for the page to offer what fits.
struct PushRejectionAnalysis {
  std::string repo_path;
  std::optional<std::string> current_branch;   // absent when it cannot be read
  std::optional<std::string> upstream_branch;  // absent when none is configured
  PushFailureKind kind = PushFailureKind::other;
  std::string message;  // the interpretation's summary
  std::vector<std::string> suggested_next_actions;
};

// The reply of a push. Unlike the other results, `interpretedError` comes last.
struct PushResult {
  std::string message;                // on a failure, the rejection's message
  std::optional<std::string> output;  // on a failure, Git's standard error
  std::optional<std::string> repo_path;
  std::string backend_used;
  bool success = false;
  std::optional<PushRejectionAnalysis> rejection;        // set when the push failed
  std::optional<InterpretedGitError> interpreted_error;  // set when the push failed
};

// The action a push rejected for want of an upstream offers instead of the interpretation's.
inline constexpr std::string_view publish_action = "publish";

// auth, network, non-fast-forward, no-upstream and upstream-missing keep their class; every other
// category is `other`.
PushFailureKind push_failure_kind(GitErrorCategory category);

// The analysis of a push that failed as `interpretation` explains.
PushRejectionAnalysis analyse_push_rejection(std::string repo_path, std::optional<std::string> current_branch,
                                             std::optional<std::string> upstream_branch,
                                             const InterpretedGitError& interpretation);

// The reply of a failed push: the rejection's message, Git's standard error as output (absent when
// empty), the rejection and its interpretation.
PushResult failed_push_result(PushRejectionAnalysis rejection, InterpretedGitError interpretation,
                              std::string stderr_text, std::string backend_used);

// The four fields every operation reply begins with, then the record's own.
template <typename R, typename... Later>
consteval auto operation_description(std::string_view name, Later... later) {
  using support::field;
  using support::null_when_absent;
  return support::record<R>(name, field("message", &R::message), field("output", &R::output, null_when_absent),
                            field("repoPath", &R::repo_path, null_when_absent), field("backendUsed", &R::backend_used),
                            later...);
}

template <typename R>
consteval auto interpreted_error_field() {
  return support::field("interpretedError", &R::interpreted_error, {.write = support::WriteRule::omitted_when_absent});
}

// MergeResult and RebaseResult: the operation fields, the interpretation and the conflicts.
template <typename R, typename... Later>
consteval auto merge_description(std::string_view name, Later... later) {
  using support::field;
  return operation_description<R>(name, interpreted_error_field<R>(), field("success", &R::success),
                                  field("hasConflicts", &R::has_conflicts),
                                  field("conflictedFiles", &R::conflicted_files), later...);
}

constexpr auto json_description(std::type_identity<OperationResult>) {
  return operation_description<OperationResult>("OperationResult", interpreted_error_field<OperationResult>());
}

constexpr auto json_description(std::type_identity<MergeResult>) {
  return merge_description<MergeResult>("MergeResult");
}

constexpr auto json_description(std::type_identity<RebaseResult>) {
  return merge_description<RebaseResult>("RebaseResult",
                                         support::field("rebaseInProgress", &RebaseResult::rebase_in_progress));
}

constexpr auto json_description(std::type_identity<PushFailureKind>) {
  using enum PushFailureKind;
  return support::enumeration<PushFailureKind>({{non_fast_forward, "non-fast-forward"},
                                                {no_upstream, "no-upstream"},
                                                {upstream_missing, "upstream-missing"},
                                                {auth, "auth"},
                                                {network, "network"},
                                                {other, "other"}});
}

constexpr auto json_description(std::type_identity<PushRejectionAnalysis>) {
  using R = PushRejectionAnalysis;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("PushRejectionAnalysis", field("repoPath", &R::repo_path),
                            field("currentBranch", &R::current_branch, null_when_absent),
                            field("upstreamBranch", &R::upstream_branch, null_when_absent), field("kind", &R::kind),
                            field("message", &R::message), field("suggestedNextActions", &R::suggested_next_actions));
}

constexpr auto json_description(std::type_identity<PushResult>) {
  using R = PushResult;
  using support::field;
  return operation_description<R>("PushResult", field("success", &R::success),
                                  field("rejection", &R::rejection, support::null_when_absent),
                                  interpreted_error_field<R>());
}

}  // namespace pelmor::git

// Written once, in operation_results.cpp, for every command that answers with these records.
namespace pelmor::support {
extern template std::string write_json(const git::OperationResult&);
extern template std::string write_json(const git::MergeResult&);
extern template std::string write_json(const git::RebaseResult&);
extern template std::string write_json(const git::PushResult&);
}  // namespace pelmor::support
