#pragma once
// The outcomes of operations that can run Git hooks. A hook that refuses an operation is an outcome
// the command returns, not a failure of the command: the page shows the hook's output and may offer
// to repeat the operation with hooks skipped. Each outcome is one object whose key `status` comes
// first and names its form.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "git/records/operation_results.h"
#include "support/record_description.h"

namespace pelmor::git {

// A hook that refused an operation, or failed after it.
struct GitHookFailure {
  std::string hook_name;                    // as Git names it: pre-commit, pre-push, post-checkout, ...
  std::optional<std::int32_t> exit_status;  // absent when none is known
  std::optional<std::string> output;        // captured from the Git run in which the hook ran
  bool output_truncated = false;            // the captured output reached its limit and was cut
  bool bypass_supported = false;            // the operation can be repeated with hooks skipped
};

// The Git operation ran to its end; `result` tells whether it succeeded.
template <typename T>
struct GitHookAttemptCompleted {
  T result;
  std::optional<GitHookFailure> hook_warning;  // a hook that failed without stopping the operation
  bool output_truncated = false;               // the captured output of the run was cut at its limit
};

// The outcome of an operation that can run hooks; T is PushResult, MergeResult, RebaseResult or
// OperationResult. Written "completed" or "hookRejected"; a refusal's fields stand beside `status`.
template <typename T>
struct GitHookAttemptResult {
  std::variant<GitHookAttemptCompleted<T>, GitHookFailure> value;
};

// The commit was made. A commit outcome has no hook warning.
struct CommitCompleted {
  OperationResult result;
  bool output_truncated = false;
};

// The outcome of commit_changes: "committed" or "hookRejected".
struct CommitAttemptResult {
  std::variant<CommitCompleted, GitHookFailure> value;
};

constexpr auto json_description(std::type_identity<GitHookFailure>) {
  using R = GitHookFailure;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "GitHookFailure", field("hookName", &R::hook_name), field("exitStatus", &R::exit_status, null_when_absent),
      field("output", &R::output, null_when_absent), field("outputTruncated", &R::output_truncated),
      field("bypassSupported", &R::bypass_supported));
}

template <typename T>
constexpr auto json_description(std::type_identity<GitHookAttemptCompleted<T>>) {
  using R = GitHookAttemptCompleted<T>;
  using support::field;
  return support::record<R>("GitHookAttemptCompleted", field("result", &R::result),
                            field("hookWarning", &R::hook_warning, support::null_when_absent),
                            field("outputTruncated", &R::output_truncated));
}

template <typename T>
constexpr auto json_description(std::type_identity<GitHookAttemptResult<T>>) {
  using R = GitHookAttemptResult<T>;
  return support::tagged<R>("status", &R::value, support::form<GitHookAttemptCompleted<T>>("completed"),
                            support::form<GitHookFailure>("hookRejected"));
}

constexpr auto json_description(std::type_identity<CommitCompleted>) {
  using R = CommitCompleted;
  using support::field;
  return support::record<R>("CommitCompleted", field("result", &R::result),
                            field("outputTruncated", &R::output_truncated));
}

constexpr auto json_description(std::type_identity<CommitAttemptResult>) {
  using R = CommitAttemptResult;
  return support::tagged<R>("status", &R::value, support::form<CommitCompleted>("committed"),
                            support::form<GitHookFailure>("hookRejected"));
}

}  // namespace pelmor::git

// Written once, in hook_outcomes.cpp, for every command that answers with these outcomes.
namespace pelmor::support {
extern template std::string write_json(const git::GitHookAttemptResult<git::PushResult>&);
extern template std::string write_json(const git::GitHookAttemptResult<git::MergeResult>&);
extern template std::string write_json(const git::GitHookAttemptResult<git::RebaseResult>&);
extern template std::string write_json(const git::GitHookAttemptResult<git::OperationResult>&);
extern template std::string write_json(const git::CommitAttemptResult&);
}  // namespace pelmor::support
