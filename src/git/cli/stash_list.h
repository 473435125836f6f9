#pragma once
// The stash list, and applying, popping and dropping one entry of it by its position.

#include <expected>
#include <string_view>
#include <vector>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/reference_replies.h"
#include "git/records/stash_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The entries, newest first; none when the repository has no stash (also when git fails without
// a word, as it may in a repository without commits).
std::expected<std::vector<StashEntry>, GitError> stash_list(const RepoRequest& request);

// The entries of `git stash list --format=%gd|%h|%s`; a line that names no entry is skipped.
std::vector<StashEntry> parse_stash_list(std::string_view output);

// Applying or popping an entry that stops on conflicts is no failure: the reply says so and names
// the unmerged paths, and git keeps the entry. A refusal that changed nothing stays git's error.
std::expected<MergeResult, GitError> stash_apply(const StashRequest& request);
std::expected<MergeResult, GitError> stash_pop(const StashRequest& request);
std::expected<OperationResult, GitError> stash_drop(const StashRequest& request);

}  // namespace pelmor::git
