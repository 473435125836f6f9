#pragma once
// The argument records of the commands that exchange commits with remotes (fetch, pull, push), run
// the sequencer operations (merge, rebase, cherry-pick, revert, reset), manage stashes, read a page
// of history and start a commit search. Each is read from the argument `request` in object or array
// form and never written. The records check only the types; the commands decide whether a path is a
// repository, a branch exists or a text is blank.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "settings/settings_enumerations.h"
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

// A branch or other revision to merge into the current branch (merge_branch). An empty flag has
// the effect of false: git's default.
struct MergeRequest {
  std::string repo_path;
  std::string branch_name;
  std::optional<bool> no_ff;           // a merge commit even when a fast-forward is possible
  std::optional<bool> ff_only;         // only a fast-forward
  std::optional<std::string> message;  // the merge commit's message, unchanged; empty: git's default
};

// The branch or commit to rebase the current branch onto (rebase_start).
struct RebaseRequest {
  std::string repo_path;
  std::string onto;
};

// The commit whose changes are applied to the current branch (cherry_pick_start).
struct CherryPickRequest {
  std::string repo_path;
  std::string commit_hash;
};

// The commit whose changes are reverted, without an editor (revert_commit_start); the layout of
// CherryPickRequest.
struct RevertCommitRequest {
  std::string repo_path;
  std::string commit_hash;
};

// What a reset does to the index and the working tree.
enum class ResetMode { soft, mixed, hard };

// The commit or reference the current branch is reset to (reset).
struct ResetRequest {
  std::string repo_path;
  std::string target;
  ResetMode mode = ResetMode::mixed;
};

// One stash entry to apply, pop or drop (stash_apply, stash_pop, stash_drop).
struct StashRequest {
  std::string repo_path;
  std::uint32_t stash_index = 0;  // 0 is the newest entry
};

// A new stash entry (stash).
struct StashPushRequest {
  std::string repo_path;
  std::optional<std::string> message;  // trimmed by the command; blank counts as empty
  bool include_untracked = false;
  std::vector<std::string> paths;  // empty: every change
};

// Which commits a history read or a search walks.
enum class CommitLogScope {
  current_checkout,  // those reachable from the head
  all_refs,          // those of every local branch, tag and remote-tracking branch, always in topological order
};

// A page of history (get_commit_history). Use commit_history_limit and commit_history_offset for
// the page's bounds.
struct CommitHistoryRequest {
  std::string repo_path;
  std::optional<std::size_t> limit;
  std::optional<std::string> after_hash;  // the row before `offset`, as the page before ended
  std::optional<std::size_t> offset;
  // Replaced by the stored setting before the history is read.
  settings::CommitDateMode commit_date_mode = settings::CommitDateMode::author_date;
  CommitLogScope scope = CommitLogScope::current_checkout;
  bool topo_order = false;
};

// A commit search to start (start_commit_search); it always uses the stored date setting.
struct CommitSearchRequest {
  std::string repo_path;
  std::string query;       // trimmed, matched without regard to letter case; blank is refused by the search
  std::string session_id;  // the page's name for this search; empty is refused by the search
  CommitLogScope scope = CommitLogScope::current_checkout;
  bool topo_order = false;
};

// The most rows a history page holds: 100 when the request names no limit, and never fewer than 1
// nor more than 5000.
std::size_t commit_history_limit(const CommitHistoryRequest& request);
// The commits skipped before a history page's first row: 0 when the request names none.
std::size_t commit_history_offset(const CommitHistoryRequest& request);

// Optional fields that the array form needs (null allowed).
inline constexpr support::FieldRules sync_optional{.read = support::ReadRule::optional};

constexpr auto json_description(std::type_identity<FetchRequest>) {
  using R = FetchRequest;
  using support::field;
  return support::record<R>("FetchRequest", field("repoPath", &R::repo_path),
                            field("remote", &R::remote, sync_optional));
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

constexpr auto json_description(std::type_identity<MergeRequest>) {
  using R = MergeRequest;
  using support::field;
  return support::record<R>("MergeRequest", field("repoPath", &R::repo_path), field("branchName", &R::branch_name),
                            field("noFf", &R::no_ff, sync_optional), field("ffOnly", &R::ff_only, sync_optional),
                            field("message", &R::message, sync_optional));
}

constexpr auto json_description(std::type_identity<RebaseRequest>) {
  using R = RebaseRequest;
  using support::field;
  return support::record<R>("RebaseRequest", field("repoPath", &R::repo_path), field("onto", &R::onto));
}

// CherryPickRequest and RevertCommitRequest: one layout, each record under its own name.
template <typename R>
consteval auto sequencer_commit_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("commitHash", &R::commit_hash));
}

constexpr auto json_description(std::type_identity<CherryPickRequest>) {
  return sequencer_commit_description<CherryPickRequest>("CherryPickRequest");
}

constexpr auto json_description(std::type_identity<RevertCommitRequest>) {
  return sequencer_commit_description<RevertCommitRequest>("RevertCommitRequest");
}

constexpr auto json_description(std::type_identity<ResetMode>) {
  using enum ResetMode;
  return support::enumeration<ResetMode>({{soft, "soft"}, {mixed, "mixed"}, {hard, "hard"}});
}

constexpr auto json_description(std::type_identity<ResetRequest>) {
  using R = ResetRequest;
  using support::field;
  return support::record<R>("ResetRequest", field("repoPath", &R::repo_path), field("target", &R::target),
                            field("mode", &R::mode));
}

constexpr auto json_description(std::type_identity<StashRequest>) {
  using R = StashRequest;
  using support::field;
  return support::record<R>("StashRequest", field("repoPath", &R::repo_path), field("stashIndex", &R::stash_index));
}

constexpr auto json_description(std::type_identity<StashPushRequest>) {
  using R = StashPushRequest;
  using support::field;
  return support::record<R>("StashPushRequest", field("repoPath", &R::repo_path),
                            field("message", &R::message, sync_optional),
                            field("includeUntracked", &R::include_untracked), field("paths", &R::paths));
}

constexpr auto json_description(std::type_identity<CommitLogScope>) {
  using enum CommitLogScope;
  return support::enumeration<CommitLogScope>({{current_checkout, "currentCheckout"}, {all_refs, "allRefs"}});
}

constexpr auto json_description(std::type_identity<CommitHistoryRequest>) {
  using R = CommitHistoryRequest;
  using support::field;
  using support::OptionalSizeCodec;
  return support::record<R>(
      "CommitHistoryRequest", field("repoPath", &R::repo_path),
      field<OptionalSizeCodec>("limit", &R::limit, sync_optional), field("afterHash", &R::after_hash, sync_optional),
      field<OptionalSizeCodec>("offset", &R::offset, sync_optional),
      field("commitDateMode", &R::commit_date_mode, support::defaulted), field("scope", &R::scope, support::defaulted),
      field("topoOrder", &R::topo_order, support::defaulted));
}

constexpr auto json_description(std::type_identity<CommitSearchRequest>) {
  using R = CommitSearchRequest;
  using support::field;
  return support::record<R>("CommitSearchRequest", field("repoPath", &R::repo_path), field("query", &R::query),
                            field("sessionId", &R::session_id), field("scope", &R::scope, support::defaulted),
                            field("topoOrder", &R::topo_order, support::defaulted));
}

}  // namespace pelmor::git

// Read once, in sync_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::FetchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PushRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PullBranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PullStrategyRequest> read_json(const nlohmann::json&);
extern template Decoded<git::MergeRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RebaseRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CherryPickRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RevertCommitRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ResetRequest> read_json(const nlohmann::json&);
extern template Decoded<git::StashRequest> read_json(const nlohmann::json&);
extern template Decoded<git::StashPushRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CommitHistoryRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CommitSearchRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
