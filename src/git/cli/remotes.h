#pragma once
// The remote list through git.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/records/reference_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Each configured remote once, by name, with the first URL git lists for it (its fetch URL).
std::expected<std::vector<RemoteInfo>, GitError> get_remotes(const RepoRequest& request);

}  // namespace pelmor::git
