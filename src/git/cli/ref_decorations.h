#pragma once
// Which branches and tags label a commit of the history list and of the commit search's matches.
// An annotated tag labels the commit it points at; remote heads (origin/HEAD) and HEAD itself are
// never labels.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git/git_arguments.h"
#include "git/git_error.h"
#include "git/records/history_replies.h"

namespace pelmor::git {

// The options that make git log's "%D" name the same labels in full: "HEAD -> refs/heads/main,
// tag: refs/tags/v1, refs/remotes/origin/main".
const GitArgumentList& log_decoration_arguments();

// The labels of one commit from its "%D" under log_decoration_arguments(), in
// order_ref_decorations' order.
std::vector<CommitRefDecoration> decorations_from_log(std::string_view decorated);

// Full commit id to the labels on it, each list in order_ref_decorations' order.
using CommitRefDecorations = std::unordered_map<std::string, std::vector<CommitRefDecoration>>;

// The labels of every local branch, remote-tracking branch and tag of `repository`, from one git
// for-each-ref: for a search, whose commits come without them.
std::expected<CommitRefDecorations, GitError> collect_commit_ref_decorations(const std::filesystem::path& repository);

}  // namespace pelmor::git
