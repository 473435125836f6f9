#pragma once
// Which branches and tags label a commit of the history list, as git log names them. An annotated
// tag labels the commit it points at; remote heads (origin/HEAD) and HEAD itself are never labels.

#include <string_view>
#include <vector>

#include "git/git_arguments.h"
#include "git/records/history_replies.h"

namespace pelmor::git {

// The options that make git log's "%D" name the same labels in full: "HEAD -> refs/heads/main,
// tag: refs/tags/v1, refs/remotes/origin/main".
const GitArgumentList& log_decoration_arguments();

// The labels of one commit from its "%D" under log_decoration_arguments(), in
// order_ref_decorations' order.
std::vector<CommitRefDecoration> decorations_from_log(std::string_view decorated);

}  // namespace pelmor::git
