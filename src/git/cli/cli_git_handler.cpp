/*
 * Defines the methods of CliGitHandler from the operation list that its class declaration also
 * expands, so the two stay in step. Each method passes its request through with_names_git_knows
 * and answers with what the free function of the same name returns.
 */
#include "cli_git_handler.h"

#include "allowed_signers.h"
#include "branch_create.h"
#include "branch_edit.h"
#include "branch_switch.h"
#include "branches.h"
#include "cherry_pick.h"
#include "clone.h"
#include "commit.h"
#include "commit_details.h"
#include "commit_message_recovery.h"
#include "conflict_sides.h"
#include "diff.h"
#include "discard.h"
#include "external_tools.h"
#include "fetch.h"
#include "git/input_checks.h"
#include "history.h"
#include "hunk_staging.h"
#include "identity.h"
#include "merge.h"
#include "numstat.h"
#include "patch_export.h"
#include "patch_import.h"
#include "pull.h"
#include "pull_analysis.h"
#include "push.h"
#include "rebase.h"
#include "remote_edit.h"
#include "remote_ref_push.h"
#include "remotes.h"
#include "reset.h"
#include "revert.h"
#include "shown_path_requests.h"
#include "staging.h"
#include "stash.h"
#include "stash_list.h"
#include "status.h"
#include "submodule_actions.h"
#include "submodule_remote_update.h"
#include "tag_edit.h"
#include "tags.h"
#include "untracked_paths.h"

namespace pelmor::git {

// The qualification in git::name matters: inside the method, the bare name would find the method
// itself instead of the free function. The route and inprocess columns play no part in this
// expansion.
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply)                         \
  std::expected<Reply, GitError> CliGitHandler::name(Argument request) const {                \
    return with_names_git_knows(request, [](const auto& named) { return git::name(named); }); \
  }
#include "git/git_operations.def"

}  // namespace pelmor::git
