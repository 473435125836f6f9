#pragma once
// The argument records of the commands that rewrite the current branch from other commits: merge,
// rebase, cherry-pick, revert and reset. Each is read from the argument `request` in object or
// array form and never written. The records check only the types; the commands decide whether a
// revision exists or a text is blank.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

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

constexpr auto json_description(std::type_identity<MergeRequest>) {
  using R = MergeRequest;
  using support::field;
  // Null allowed; the array form still carries the element.
  constexpr support::FieldRules optional{.read = support::ReadRule::optional};
  return support::record<R>("MergeRequest", field("repoPath", &R::repo_path), field("branchName", &R::branch_name),
                            field("noFf", &R::no_ff, optional), field("ffOnly", &R::ff_only, optional),
                            field("message", &R::message, optional));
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

}  // namespace pelmor::git

// Read once, in sequencer_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::MergeRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RebaseRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CherryPickRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RevertCommitRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ResetRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
