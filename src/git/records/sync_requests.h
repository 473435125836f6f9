#pragma once
// The argument records of the commands that exchange commits with remotes: fetch, the two pulls and
// push. Each is read from the argument `request` in object or array form and never written. The
// records check only the types; the commands decide whether a path is a repository or a branch
// exists.

#include <optional>
#include <string>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

// The remote to fetch from, pruning what is gone there (fetch_remote).
struct FetchRequest {
  std::string repo_path;
  std::optional<std::string> remote;  // empty: the fetch names no remote and git takes its default
};

// A push (push_changes). The array form may end after any element.
struct PushRequest {
  std::string repo_path;
  std::optional<std::string> branch_name;    // empty: the current branch (refused while the head is detached)
  std::optional<std::string> remote;         // empty: the branch's upstream, or git's choice
  std::optional<std::string> remote_branch;  // empty or blank: the local branch's own name
  bool set_upstream = false;                 // record the pushed branch as the upstream
  bool force_with_lease = false;             // only when branch_name is empty
  bool push_follow_tags = false;             // also the annotated tags that point into the pushed history
};

// A local branch to fast-forward to its upstream without checking it out (pull_branch).
struct PullBranchRequest {
  std::string repo_path;
  std::string branch_name;
};

// How the current branch takes in its upstream's changes.
enum class PullStrategy {
  ff_only,  // fast-forward only
  rebase,   // rebase onto the upstream
  merge,    // merge the upstream
};

// A pull of the current branch (pull_with_strategy).
struct PullStrategyRequest {
  std::string repo_path;
  PullStrategy strategy = PullStrategy::ff_only;
};

constexpr auto json_description(std::type_identity<FetchRequest>) {
  using R = FetchRequest;
  using support::field;
  // Null allowed; the array form still carries the element.
  constexpr support::FieldRules optional{.read = support::ReadRule::optional};
  return support::record<R>("FetchRequest", field("repoPath", &R::repo_path), field("remote", &R::remote, optional));
}

constexpr auto json_description(std::type_identity<PushRequest>) {
  using R = PushRequest;
  using support::field;
  constexpr support::FieldRules may_leave_off{.read = support::ReadRule::optional, .may_leave_off_array = true};
  return support::record<R>(
      "PushRequest", field("repoPath", &R::repo_path), field("branchName", &R::branch_name, may_leave_off),
      field("remote", &R::remote, may_leave_off), field("remoteBranch", &R::remote_branch, may_leave_off),
      field("setUpstream", &R::set_upstream, support::defaulted),
      field("forceWithLease", &R::force_with_lease, support::defaulted),
      field("pushFollowTags", &R::push_follow_tags, support::defaulted));
}

constexpr auto json_description(std::type_identity<PullBranchRequest>) {
  using R = PullBranchRequest;
  using support::field;
  return support::record<R>("PullBranchRequest", field("repoPath", &R::repo_path),
                            field("branchName", &R::branch_name));
}

constexpr auto json_description(std::type_identity<PullStrategy>) {
  using enum PullStrategy;
  return support::enumeration<PullStrategy>({{ff_only, "ff-only"}, {rebase, "rebase"}, {merge, "merge"}});
}

constexpr auto json_description(std::type_identity<PullStrategyRequest>) {
  using R = PullStrategyRequest;
  using support::field;
  return support::record<R>("PullStrategyRequest", field("repoPath", &R::repo_path), field("strategy", &R::strategy));
}

}  // namespace pelmor::git

// Read once, in sync_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::FetchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PushRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PullBranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PullStrategyRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
