/*
 * Collects the commit ids of HEAD and of the current branch's upstream, with HEAD's message. The
 * answer is filled in stages, HEAD first, then branch, settings and upstream, and the first stage
 * that finds nothing returns what has been gathered so far.
 */
#include "commit_markers.h"

#include <string>

#include "branch_upstreams.h"
#include "library_handles.h"
#include "repository.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::git::inprocess {

namespace {

// Symbolic references are followed to a commit id, so "HEAD" works on a branch; one without
// commits gives nothing.
std::optional<std::string> reference_id(git_repository& repository, const std::string& name) {
  git_oid id{};
  if (git_reference_name_to_id(&id, &repository, name.c_str()) < 0) return std::nullopt;
  return oid_text(id);
}

// HEAD's whole message, trimmed, as text; absent while HEAD has no commit.
std::optional<std::string> head_message(git_repository& repository) {
  git_oid id{};
  if (git_reference_name_to_id(&id, &repository, "HEAD") < 0) return std::nullopt;
  git_commit* found = nullptr;
  if (git_commit_lookup(&found, &repository, &id) < 0) return std::nullopt;
  const CommitPtr commit(found);
  const char* message = git_commit_message(commit.get());
  if (message == nullptr) return std::nullopt;
  // The copy is made in the same statement as the decoding, while the decoded temporary still
  // lives.
  return std::string(support::trim_white_space(support::decode_utf8_lossy(message)));
}

}  // namespace

std::expected<CommitMarkers, GitError> get_commit_markers(const RepoRequest& request,
                                                          const GitOperationHandler& command_line) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return command_line.get_commit_markers(request);
  git_repository& opened = **repository;
  CommitMarkers markers{.local_head = reference_id(opened, "HEAD")};
  markers.local_head_message = head_message(opened);
  const auto branch = head_branch_reference(opened);
  if (!branch) return markers;
  const auto settings = read_upstream_settings(opened);
  if (!settings) return markers;
  const auto upstream = branch_upstream(opened, *settings, *branch);
  if (!upstream) return markers;
  markers.upstream_ref = upstream->short_name;
  // May stay absent although upstream_ref is set, when the configured upstream's reference does
  // not resolve.
  markers.upstream_head = reference_id(opened, upstream->reference);
  return markers;
}

}  // namespace pelmor::git::inprocess
