#include "ipc/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace pelmor {
namespace {

// The commands by mode, as the registry's documentation lists them.
const std::set<std::string> synchronous_commands{
    "add_remote", "add_ssh_signing_key_to_allowed_signers", "analyze_pull", "cancel_ai_operation",
    "cancel_clone", "cancel_commit_search", "cancel_gpg_signing_keys", "check_patch_file",
    "clear_ai_usage_history", "conflict_accept_ours", "conflict_accept_theirs", "continue_commit_search",
    "create_tag", "delete_branch", "delete_tag", "detect_desktop_environment", "discard_file",
    "export_commit_patch_file", "export_patch_file", "get_active_git_executable_path",
    "get_active_git_version", "get_ai_usage_history", "get_app_update_channel", "get_build_version",
    "get_commit_hash", "get_commit_message_recovery", "get_config_file_path", "get_config_folder_path",
    "get_default_clone_dir", "get_global_core_autocrlf", "get_global_core_editor",
    "get_global_credential_helper", "get_global_default_branch", "get_global_diff_tool",
    "get_global_diff_tool_path", "get_global_fetch_prune", "get_global_file_mode", "get_global_gpg_program",
    "get_global_gpg_program_path", "get_global_pull_autostash", "get_global_pull_ff",
    "get_global_pull_rebase", "get_global_push_auto_setup_remote", "get_global_push_default",
    "get_global_submodule_recurse", "get_identity", "get_linux_terminal_options", "get_repo_diff_tool",
    "get_repo_display_name", "get_repo_open_locations", "get_settings", "get_ssh_allowed_signer_status",
    "get_startup_action", "get_system_theme_hint", "get_theme_bundle", "import_patch_file", "init_repo",
    "is_updater_enabled", "open_external_diff", "open_repo_in_new_window", "open_repo_location",
    "open_working_tree_diff", "path_is_nonempty_dir", "prune_remote", "remove_remote", "rename_branch",
    "rename_remote", "reset", "set_ai_commit_context_limit_kib", "set_ai_commit_message_max_tokens",
    "set_ai_commit_message_prompt", "set_ai_conflict_context_limit_kib",
    "set_ai_conflict_resolution_max_tokens", "set_ai_conflict_resolution_prompt", "set_ai_privacy_settings",
    "set_auto_check_for_updates_on_launch", "set_auto_fetch_interval_minutes", "set_auto_install_updates",
    "set_avatar_provider", "set_backend_mode", "set_branch_upstream", "set_commit_date_mode",
    "set_commit_message_recommended_length", "set_commit_primary_action", "set_confirm_revert",
    "set_default_clone_dir", "set_enable_local_copy", "set_error_toast_clear_delay_ms",
    "set_git_executable_path", "set_global_core_autocrlf", "set_global_core_editor",
    "set_global_credential_helper", "set_global_default_branch", "set_global_diff_tool",
    "set_global_fetch_prune", "set_global_file_mode", "set_global_gpg_program", "set_global_pull_autostash",
    "set_global_pull_ff", "set_global_pull_rebase", "set_global_push_auto_setup_remote",
    "set_global_push_default", "set_global_submodule_recurse", "set_gpg_keyserver_verification_enabled",
    "set_identity", "set_linux_graphics_mode", "set_linux_terminal_custom_command",
    "set_linux_terminal_emulator", "set_panel_layout", "set_persistent_error_toasts", "set_push_follow_tags",
    "set_remote_url", "set_repo_open_behaviour", "set_row_striping", "set_show_result_log", "set_theme_mode",
    "set_try_platform_first", "set_ui_text_scale", "set_update_endpoint", "set_wrap_diff_lines",
    "show_window", "stage_hunk", "start_commit_search", "stash_apply", "stash_drop", "stash_pop",
    "take_pending_clone_window_options", "unstage_hunk", "unwatch_repo", "validate_repo_path", "watch_repo",
};
const std::set<std::string> asynchronous_commands{
    "acknowledge_chatgpt_plan", "apply_ai_conflict_proposal", "check_for_app_update",
    "check_microsoft_store_update", "cherry_pick_abort", "cherry_pick_continue", "cherry_pick_start",
    "clear_ai_api_key", "clone_repo", "commit_changes", "connect_chatgpt", "connect_openrouter",
    "create_branch", "delete_ai_profile", "delete_remote_branch", "delete_remote_tag", "disconnect_chatgpt",
    "discover_ai_model_details_draft", "discover_ai_models", "discover_ai_models_draft",
    "download_and_install_app_update", "fetch_avatar", "fetch_remote", "generate_ai_commit_message",
    "generate_ai_commit_messages", "generate_ai_writing", "get_ai_commit_context_preview",
    "get_ai_configuration", "get_ai_conflict_context_preview", "get_ai_conflict_eligibility",
    "get_ai_repository_policy", "get_ai_writing_context_preview", "get_branches", "get_commit_details",
    "get_commit_files", "get_commit_history", "get_commit_markers", "get_diff",
    "get_identity_signing_context", "get_numstat", "get_remotes", "get_repo_status", "get_tags",
    "grant_ai_consent", "import_ssh_public_key", "list_gpg_signing_keys", "list_stash_untracked_paths",
    "local_copy_repo", "merge_abort", "merge_branch", "open_clone_window", "open_merge_tool",
    "open_microsoft_store_update_page", "open_sub_window", "pull_branch", "pull_changes",
    "pull_with_strategy", "push_changes", "push_tag", "rebase_abort", "rebase_continue", "rebase_start",
    "regenerate_ai_conflict_regions", "resolve_conflict_with_ai", "revert_abort", "revert_commit_start",
    "revert_continue", "save_ai_configuration", "set_ai_api_key", "set_ai_repository_policy", "stage_all",
    "stage_files", "stash", "stash_list", "submodule_apply_update", "submodule_fetch", "submodule_init",
    "submodule_prepare_update", "submodule_pull", "submodule_sync", "submodule_update", "switch_branch",
    "sync_recent_repositories", "test_ai_connection", "test_ai_connection_draft", "undo_ai_conflict_batch",
    "undo_ai_conflict_proposal", "unstage_all", "unstage_file", "unstage_files", "verify_commits",
};

TEST(CommandTable, HoldsEveryCommandOnceWithItsMode) {
  const auto table = command_table();
  EXPECT_EQ(table.size(), 222u);
  EXPECT_EQ(synchronous_commands.size(), 131u);
  EXPECT_EQ(asynchronous_commands.size(), 91u);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.name < b.name; }));
  std::set<std::string> synchronous, asynchronous;
  for (const auto& entry : table) {
    (entry.mode == CommandMode::synchronous ? synchronous : asynchronous).emplace(entry.name);
  }
  EXPECT_EQ(synchronous, synchronous_commands);
  EXPECT_EQ(asynchronous, asynchronous_commands);
}

TEST(CommandTable, FindsNamesByExactBytes) {
  ASSERT_NE(find_command_spec("get_repo_status"), nullptr);
  EXPECT_EQ(find_command_spec("get_repo_status")->name, "get_repo_status");
  for (std::string_view name : {"Get_repo_status", "get_repo_status ", "get_repo_statu", "", "plugin:event|emit"}) {
    EXPECT_EQ(find_command_spec(name), nullptr) << name;
  }
}

TEST(CommandTable, ParametersFollowTheRegistryRules) {
  int app_state = 0;
  for (const auto& entry : command_table()) {
    std::set<std::string_view> keys;
    for (const auto& parameter : entry.parameters) {
      EXPECT_TRUE(keys.insert(parameter.key).second) << entry.name << " repeats " << parameter.key;
      if (parameter.kind == ParameterKind::channel) {
        EXPECT_TRUE(parameter.key == "onProgress" || parameter.key == "onEvent") << entry.name;
      }
      if (parameter.kind == ParameterKind::state && parameter.type == "AppState") ++app_state;
      if (parameter.kind == ParameterKind::app) {
        EXPECT_EQ(parameter.key, "app") << entry.name;
      }
    }
  }
  EXPECT_EQ(app_state, 118);
}

TEST(CommandTable, FailureFormsAndAnnouncements) {
  const struct {
    std::string_view name;
    FailureForm failure;
    bool announces;
  } cases[] = {
      {"get_repo_status", FailureForm::text, false},
      {"local_copy_repo", FailureForm::local_copy_error, false},
      {"start_commit_search", FailureForm::commit_search_failure, false},
      {"continue_commit_search", FailureForm::commit_search_failure, false},
      {"cancel_commit_search", FailureForm::text, false},
      {"save_ai_configuration", FailureForm::ai_error, true},
      {"generate_ai_commit_messages", FailureForm::ai_error, false},
      {"get_ai_usage_history", FailureForm::text, false},
      {"get_ai_conflict_eligibility", FailureForm::text, false},
      {"set_theme_mode", FailureForm::text, true},
      {"set_repo_open_behaviour", FailureForm::text, true},
      {"set_enable_local_copy", FailureForm::text, true},
      {"set_ui_text_scale", FailureForm::text, true},
      {"set_row_striping", FailureForm::text, false},
  };
  for (const auto& c : cases) {
    const auto* entry = find_command_spec(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->failure, c.failure) << c.name;
    EXPECT_EQ(entry->announces_settings, c.announces) << c.name;
  }
  const auto objects = std::count_if(command_table().begin(), command_table().end(),
                                     [](const auto& entry) { return entry.failure != FailureForm::text; });
  EXPECT_EQ(objects, 34);
}

}  // namespace
}  // namespace pelmor
