#include "commit_markers.h"

#include <string>

#include "repository.h"

namespace pelmor::git::inprocess {

namespace {

std::optional<std::string> reference_id(git_repository& repository, const std::string& name) {
  git_oid id{};
  if (git_reference_name_to_id(&id, &repository, name.c_str()) < 0) return std::nullopt;
  return oid_text(id);
}

}  // namespace

std::expected<CommitMarkers, GitError> get_commit_markers(const RepoRequest& request,
                                                          const GitOperationHandler& command_line) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return command_line.get_commit_markers(request);
  git_repository& opened = **repository;
  CommitMarkers markers{.local_head = reference_id(opened, "HEAD")};
  const auto branch = head_branch_reference(opened);
  if (!branch) return markers;
  auto snapshot = config_snapshot(opened);
  if (!snapshot) return markers;
  markers.upstream_ref = configured_upstream(**snapshot, std::string(short_reference_name(*branch)));
  if (markers.upstream_ref) markers.upstream_head = reference_id(opened, "refs/remotes/" + *markers.upstream_ref);
  return markers;
}

}  // namespace pelmor::git::inprocess
