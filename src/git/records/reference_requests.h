#pragma once
// The argument records of the branch, remote and tag commands: switching, creating, deleting and
// renaming branches and setting their upstream, deleting a remote branch, adding, re-pointing,
// renaming, removing and pruning remotes, and creating, deleting, pushing and remotely deleting
// tags. Each is read from the argument `request` in object or array form and never written. The
// array form needs every element (an optional one may be null). The records hold the texts as
// received; the commands trim and check every name, reference, URL and message.

#include <optional>
#include <string>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::git {

// The branch to switch to (switch_branch).
struct BranchRequest {
  std::string repo_path;
  std::string branch_name;
};

// A local branch's new upstream: the remote-tracking branch `remote`/`remote_branch`, which must
// exist (set_branch_upstream).
struct SetBranchUpstreamRequest {
  std::string repo_path;
  std::string branch_name;
  std::string remote;
  std::string remote_branch;
};

// A branch to create (create_branch). An empty flag has the effect of false.
struct CreateBranchRequest {
  std::string repo_path;
  std::string branch_name;                      // not used when match_tracking_branch is true
  std::optional<std::string> base_ref;          // empty or blank: the current head
  std::optional<bool> checkout_after_creation;  // also switch to it, in one step with its creation
  std::optional<bool> track_remote;             // set its upstream to base_ref, a remote-tracking branch
  std::optional<bool> match_tracking_branch;    // name it after the remote branch base_ref names
};

// A local branch to delete (delete_branch).
struct DeleteBranchRequest {
  std::string repo_path;
  std::string branch_name;
  std::optional<bool> force;  // true: also when it is not merged; empty or false: an ordinary deletion
};

// A local branch to rename (rename_branch).
struct RenameBranchRequest {
  std::string repo_path;
  std::string old_name;
  std::string new_name;
};

// A remote to rename (rename_remote); the layout of RenameBranchRequest.
struct RenameRemoteRequest {
  std::string repo_path;
  std::string old_name;
  std::string new_name;
};

// A branch to delete on a remote (delete_remote_branch).
struct DeleteRemoteBranchRequest {
  std::string repo_path;
  std::string remote;
  std::string branch;
};

// A remote to add (add_remote).
struct AddRemoteRequest {
  std::string repo_path;
  std::string name;
  std::string url;
};

// A remote's new URL (set_remote_url); the layout of AddRemoteRequest.
struct SetRemoteUrlRequest {
  std::string repo_path;
  std::string name;
  std::string url;
};

// A remote to remove (remove_remote).
struct RemoveRemoteRequest {
  std::string repo_path;
  std::string name;
};

// A remote whose stale remote-tracking branches are pruned (prune_remote); the layout of
// RemoveRemoteRequest.
struct PruneRemoteRequest {
  std::string repo_path;
  std::string name;
};

// A tag to create (create_tag).
struct CreateTagRequest {
  std::string repo_path;
  std::string tag_name;
  std::optional<std::string> message;  // present and not blank: an annotated tag; otherwise a lightweight one
  std::optional<std::string> target;   // empty or blank: the current head
};

// A local tag to delete (delete_tag).
struct DeleteTagRequest {
  std::string repo_path;
  std::string tag_name;
};

// A tag to push to a remote (push_tag); the remote comes before the tag.
struct PushTagRequest {
  std::string repo_path;
  std::string remote;
  std::string tag_name;
};

// A tag to delete on a remote (delete_remote_tag); the layout of PushTagRequest.
struct DeleteRemoteTagRequest {
  std::string repo_path;
  std::string remote;
  std::string tag_name;
};

// Optional fields of these records: absent or null leaves them empty, and the array form needs them.
inline constexpr support::FieldRules reference_optional{.read = support::ReadRule::optional};

constexpr auto json_description(std::type_identity<BranchRequest>) {
  using R = BranchRequest;
  using support::field;
  return support::record<R>("BranchRequest", field("repoPath", &R::repo_path), field("branchName", &R::branch_name));
}

constexpr auto json_description(std::type_identity<SetBranchUpstreamRequest>) {
  using R = SetBranchUpstreamRequest;
  using support::field;
  return support::record<R>("SetBranchUpstreamRequest", field("repoPath", &R::repo_path),
                            field("branchName", &R::branch_name), field("remote", &R::remote),
                            field("remoteBranch", &R::remote_branch));
}

constexpr auto json_description(std::type_identity<CreateBranchRequest>) {
  using R = CreateBranchRequest;
  using support::field;
  return support::record<R>("CreateBranchRequest", field("repoPath", &R::repo_path),
                            field("branchName", &R::branch_name), field("baseRef", &R::base_ref, reference_optional),
                            field("checkoutAfterCreation", &R::checkout_after_creation, reference_optional),
                            field("trackRemote", &R::track_remote, reference_optional),
                            field("matchTrackingBranch", &R::match_tracking_branch, reference_optional));
}

constexpr auto json_description(std::type_identity<DeleteBranchRequest>) {
  using R = DeleteBranchRequest;
  using support::field;
  return support::record<R>("DeleteBranchRequest", field("repoPath", &R::repo_path),
                            field("branchName", &R::branch_name), field("force", &R::force, reference_optional));
}

// RenameBranchRequest and RenameRemoteRequest: one layout, each record under its own name.
template <typename R>
consteval auto rename_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("oldName", &R::old_name),
                            field("newName", &R::new_name));
}

constexpr auto json_description(std::type_identity<RenameBranchRequest>) {
  return rename_description<RenameBranchRequest>("RenameBranchRequest");
}

constexpr auto json_description(std::type_identity<RenameRemoteRequest>) {
  return rename_description<RenameRemoteRequest>("RenameRemoteRequest");
}

constexpr auto json_description(std::type_identity<DeleteRemoteBranchRequest>) {
  using R = DeleteRemoteBranchRequest;
  using support::field;
  return support::record<R>("DeleteRemoteBranchRequest", field("repoPath", &R::repo_path), field("remote", &R::remote),
                            field("branch", &R::branch));
}

// AddRemoteRequest and SetRemoteUrlRequest: one layout, each record under its own name.
template <typename R>
consteval auto remote_url_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("name", &R::name), field("url", &R::url));
}

constexpr auto json_description(std::type_identity<AddRemoteRequest>) {
  return remote_url_description<AddRemoteRequest>("AddRemoteRequest");
}

constexpr auto json_description(std::type_identity<SetRemoteUrlRequest>) {
  return remote_url_description<SetRemoteUrlRequest>("SetRemoteUrlRequest");
}

// RemoveRemoteRequest and PruneRemoteRequest: one layout, each record under its own name.
template <typename R>
consteval auto remote_name_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("name", &R::name));
}

constexpr auto json_description(std::type_identity<RemoveRemoteRequest>) {
  return remote_name_description<RemoveRemoteRequest>("RemoveRemoteRequest");
}

constexpr auto json_description(std::type_identity<PruneRemoteRequest>) {
  return remote_name_description<PruneRemoteRequest>("PruneRemoteRequest");
}

constexpr auto json_description(std::type_identity<CreateTagRequest>) {
  using R = CreateTagRequest;
  using support::field;
  return support::record<R>("CreateTagRequest", field("repoPath", &R::repo_path), field("tagName", &R::tag_name),
                            field("message", &R::message, reference_optional),
                            field("target", &R::target, reference_optional));
}

constexpr auto json_description(std::type_identity<DeleteTagRequest>) {
  using R = DeleteTagRequest;
  using support::field;
  return support::record<R>("DeleteTagRequest", field("repoPath", &R::repo_path), field("tagName", &R::tag_name));
}

// PushTagRequest and DeleteRemoteTagRequest: one layout, each record under its own name.
template <typename R>
consteval auto remote_tag_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("remote", &R::remote),
                            field("tagName", &R::tag_name));
}

constexpr auto json_description(std::type_identity<PushTagRequest>) {
  return remote_tag_description<PushTagRequest>("PushTagRequest");
}

constexpr auto json_description(std::type_identity<DeleteRemoteTagRequest>) {
  return remote_tag_description<DeleteRemoteTagRequest>("DeleteRemoteTagRequest");
}

}  // namespace pelmor::git

// Read once, in reference_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::BranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SetBranchUpstreamRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CreateBranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::DeleteBranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RenameBranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RenameRemoteRequest> read_json(const nlohmann::json&);
extern template Decoded<git::DeleteRemoteBranchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::AddRemoteRequest> read_json(const nlohmann::json&);
extern template Decoded<git::SetRemoteUrlRequest> read_json(const nlohmann::json&);
extern template Decoded<git::RemoveRemoteRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PruneRemoteRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CreateTagRequest> read_json(const nlohmann::json&);
extern template Decoded<git::DeleteTagRequest> read_json(const nlohmann::json&);
extern template Decoded<git::PushTagRequest> read_json(const nlohmann::json&);
extern template Decoded<git::DeleteRemoteTagRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
