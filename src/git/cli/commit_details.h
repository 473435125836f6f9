#pragma once
// One commit in full through git: its people, dates, parents, message body and trailers and the
// tags on it, and the files it changed.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/records/history_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The commit that `commitHash` (full or abbreviated) names. A blank hash, or one that starts with
// '-', is refused before git runs.
std::expected<CommitDetails, GitError> get_commit_details(const CommitDetailsRequest& request);

// The files the commit changed against its parent, renames listed as a deletion and an addition.
// A blank hash has no files; one that starts with '-' is refused.
std::expected<std::vector<CommitFileItem>, GitError> get_commit_files(const CommitFilesRequest& request);

}  // namespace pelmor::git
