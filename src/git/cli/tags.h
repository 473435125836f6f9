#pragma once
// The tag list through git.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/records/reference_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The tags by version, highest first, as git sorts them, each with its abbreviated id and its
// subject.
std::expected<std::vector<TagInfo>, GitError> get_tags(const RepoRequest& request);

}  // namespace pelmor::git
