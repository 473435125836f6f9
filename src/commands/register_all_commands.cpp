/*
 * Gathers the command groups of the program into one registry. Each group's own source file knows
 * its command names and functions, and this one knows only the groups, so adding a command to an
 * existing group changes nothing here. A new group needs both its header above and its call below.
 */
#include "commands/register_all_commands.h"

#include "commands/ai_account_commands.h"
#include "commands/ai_commit_commands.h"
#include "commands/ai_conflict_commands.h"
#include "commands/ai_connection_commands.h"
#include "commands/ai_operation_commands.h"
#include "commands/ai_settings_commands.h"
#include "commands/ai_writing_commands.h"
#include "commands/avatar_commands.h"
#include "commands/branch_commands.h"
#include "commands/cherry_pick_commands.h"
#include "commands/clone_commands.h"
#include "commands/commit_commands.h"
#include "commands/commit_history_commands.h"
#include "commands/commit_inspection_commands.h"
#include "commands/commit_search_commands.h"
#include "commands/conflict_commands.h"
#include "commands/coordinator_commands.h"
#include "commands/desktop_environment_commands.h"
#include "commands/diff_tool_commands.h"
#include "commands/global_git_config_commands.h"
#include "commands/identity_commands.h"
#include "commands/local_copy_commands.h"
#include "commands/merge_commands.h"
#include "commands/patch_commands.h"
#include "commands/program_choice_commands.h"
#include "commands/rebase_commands.h"
#include "commands/recent_repository_commands.h"
#include "commands/repository_open_commands.h"
#include "commands/repository_setup_commands.h"
#include "commands/reset_commands.h"
#include "commands/revert_commands.h"
#include "commands/settings_commands.h"
#include "commands/signing_commands.h"
#include "commands/startup_action_commands.h"
#include "commands/stash_commands.h"
#include "commands/submodule_commands.h"
#include "commands/sync_commands.h"
#include "commands/theme_commands.h"
#include "commands/update_commands.h"
#include "commands/watch_commands.h"
#include "commands/window_commands.h"
#include "commands/working_copy_commands.h"
#ifdef PELMOR_TEST_HOOKS
#include "commands/test_hooks.h"
#endif

namespace pelmor::commands {

// The same registry is passed by reference through plain calls, one after another, so it is filled
// by the time this returns. Nothing is returned, so a caller learns of no failure through the
// result.
void register_all_commands(CommandRegistry& registry) {
  register_window_commands(registry);
  register_ai_settings_commands(registry);
  register_ai_account_commands(registry);
  register_ai_connection_commands(registry);
  register_watch_commands(registry);
  register_recent_repository_commands(registry);
  register_working_copy_commands(registry);
  register_commit_inspection_commands(registry);
  register_commit_commands(registry);
  register_branch_commands(registry);
  register_stash_commands(registry);
  // Adds four names, one for each function of the patch group.
  register_patch_commands(registry);
  register_diff_tool_commands(registry);
  register_identity_commands(registry);
  register_signing_commands(registry);
  register_submodule_commands(registry);
  register_avatar_commands(registry);
  register_sync_commands(registry);
  register_commit_search_commands(registry);
  register_commit_history_commands(registry);
  register_merge_commands(registry);
  // Adds three names; the start and the continue take a progress channel from the page, the abort
  // does not.
  register_rebase_commands(registry);
  register_cherry_pick_commands(registry);
  register_revert_commands(registry);
  register_reset_commands(registry);
  register_conflict_commands(registry);
  register_repository_setup_commands(registry);
  // The functions behind these two names are private to their source file, so this call is the
  // only way they become reachable.
  register_repository_open_commands(registry);
  register_clone_commands(registry);
  register_local_copy_commands(registry);
  register_settings_commands(registry);
  register_global_git_config_commands(registry);
  // Adds thirteen names for twelve functions, since both GPG getters are bound to the same one.
  register_program_choice_commands(registry);
  register_theme_commands(registry);
  register_update_commands(registry);
  register_startup_action_commands(registry);
  register_desktop_environment_commands(registry);
  register_coordinator_commands(registry);
  register_ai_operation_commands(registry);
  register_ai_commit_commands(registry);
  register_ai_writing_commands(registry);
  register_ai_conflict_commands(registry);
#ifdef PELMOR_TEST_HOOKS
  // The header and this call sit under the same macro and must stay so: without it the function is
  // not declared and the call would not compile.
  register_test_hooks(registry);
#endif
}

}  // namespace pelmor::commands
