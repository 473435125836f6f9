#pragma once
// Which branches and tags point at which commits, for the labels of the history list and of the
// commit search's matches.

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "git/git_error.h"
#include "git/records/history_replies.h"

namespace pelmor::git {

// Full commit id to the labels on it, each list in order_ref_decorations' order. An annotated tag
// labels the commit it points at. Remote heads (origin/HEAD) and HEAD itself are never labels.
using CommitRefDecorations = std::unordered_map<std::string, std::vector<CommitRefDecoration>>;

// The labels of every local branch, remote-tracking branch and tag of `repository` (a folder the
// caller has checked), from one git for-each-ref.
std::expected<CommitRefDecorations, GitError> collect_commit_ref_decorations(const std::filesystem::path& repository);

}  // namespace pelmor::git
