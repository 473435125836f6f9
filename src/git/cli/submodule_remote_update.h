#pragma once
// Moving one submodule to the newest commit of the remote branch it follows, in two steps the user
// confirms in between: prepare fetches and answers a preview with a token of everything the
// decision rests on; apply recomputes that preview without fetching, refuses it as stale when
// anything differs, and checks the target out with a detached HEAD. The parent's index is left as
// it is: the new commit shows as an unstaged change of the submodule.

#include <expected>
#include <filesystem>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/status_replies.h"
#include "git/records/submodule_requests.h"
#include "git/submodule_config.h"

namespace pelmor::git {

// The preview of `submodule` of `repository` as the repository stands; fetches nothing.
std::expected<SubmoduleRemotePreview, GitError> submodule_remote_preview(const std::filesystem::path& repository,
                                                                         const ConfiguredSubmodule& submodule,
                                                                         bool recursive);

std::expected<SubmoduleRemotePreview, GitError> submodule_prepare_update(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_apply_update(const SubmoduleApplyRequest& request);

}  // namespace pelmor::git
