#pragma once
// The repository service the commands share: it holds the two backends and sends each operation to
// one of them, and it holds the user's settings store, whose methods it also offers as its own.
// Any thread may call any method at any time.
//
// Reads follow the backendMode setting; every change to a repository, and the reads the in-process
// backend has no answer of its own for, go to the command line. No lock is held while a backend
// runs.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/git_operation_handler.h"
#include "settings/settings_store.h"

namespace pelmor::git {

class GitService {
 public:
  // The in-process backend reads, and hands what it does not do itself to the command-line
  // backend, which runs git.
  GitService();
  // Backends of the caller's choice, for tests.
  GitService(std::shared_ptr<const GitOperationHandler> in_process, std::shared_ptr<const GitOperationHandler> cli);
  ~GitService();
  GitService(const GitService&) = delete;
  GitService& operator=(const GitService&) = delete;

  // The settings, whose git program is the one every git run uses.
  settings::SettingsStore& settings() { return settings_; }
  const settings::SettingsStore& settings() const { return settings_; }

  // The store's methods, as settings_store.h describes them.
  void initialise_config(const std::filesystem::path& path);
  settings::Settings get_settings() const;
  std::expected<void, std::string> persist_settings() const;
  std::optional<settings::UnreadConfig> unread_config() const;
  std::optional<std::string> get_config_file_path() const;
  std::optional<std::string> get_config_folder_path() const;

  // The backend that reads: the in-process one unless backendMode is GitCliOnly.
  std::shared_ptr<const GitOperationHandler> active_read_handler() const;
  // The command-line backend, for the operations every caller runs through git.
  const std::shared_ptr<const GitOperationHandler>& cli() const { return cli_; }

// One method for each operation the list routes through the service.
#define PELMOR_GIT_SERVICE_METHOD_service_active(name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const;
#define PELMOR_GIT_SERVICE_METHOD_service_cli(name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const;
#define PELMOR_GIT_SERVICE_METHOD_service_custom(name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument request) const;
#define PELMOR_GIT_SERVICE_METHOD_command_active(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_command_cli(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_progress(name, Argument, Reply)
#define PELMOR_GIT_SERVICE_METHOD_not_called(name, Argument, Reply)
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  PELMOR_GIT_SERVICE_METHOD_##route(name, Argument, Reply)
#include "git/git_operations.def"
#undef PELMOR_GIT_SERVICE_METHOD_service_active
#undef PELMOR_GIT_SERVICE_METHOD_service_cli
#undef PELMOR_GIT_SERVICE_METHOD_service_custom
#undef PELMOR_GIT_SERVICE_METHOD_command_active
#undef PELMOR_GIT_SERVICE_METHOD_command_cli
#undef PELMOR_GIT_SERVICE_METHOD_progress
#undef PELMOR_GIT_SERVICE_METHOD_not_called

  // The store's setters and AI operations.
  settings::SavedSettings set_theme_mode(settings::ThemeMode value);
  settings::SavedSettings set_backend_mode(settings::BackendMode value);
  settings::SavedSettings set_panel_layout(std::uint32_t left, std::uint32_t right);
  settings::SavedSettings set_row_striping(settings::RowStriping value);
  settings::SavedSettings set_ui_text_scale(double value);
  settings::SavedSettings set_confirm_revert(bool value);
  settings::SavedSettings set_avatar_provider(settings::AvatarProviderMode value);
  settings::SavedSettings set_show_result_log(bool value);
  settings::SavedSettings set_update_endpoint(std::string value);
  settings::SavedSettings set_wrap_diff_lines(bool value);
  settings::SavedSettings set_commit_date_mode(settings::CommitDateMode value);
  settings::SavedSettings set_push_follow_tags(bool value);
  settings::SavedSettings set_default_clone_dir(std::string value);
  settings::SavedSettings set_enable_local_copy(bool value);
  settings::SavedSettings set_try_platform_first(bool value);
  settings::SavedSettings set_git_executable_path(std::string value);
  settings::SavedSettings set_linux_graphics_mode(settings::LinuxGraphicsMode value);
  settings::SavedSettings set_repo_open_behaviour(settings::RepoOpenBehaviour value);
  settings::SavedSettings set_auto_install_updates(bool value);
  settings::SavedSettings set_commit_primary_action(settings::CommitPrimaryAction value);
  settings::SavedSettings set_linux_terminal_emulator(std::string value);
  settings::SavedSettings set_persistent_error_toasts(bool value);
  settings::SavedSettings set_error_toast_clear_delay_ms(std::uint32_t value);
  settings::SavedSettings set_auto_fetch_interval_minutes(std::uint32_t value);
  settings::SavedSettings set_linux_terminal_custom_command(std::string value);
  settings::SavedSettings set_auto_check_for_updates_on_launch(bool value);
  settings::SavedSettings set_commit_message_recommended_length(std::uint32_t value);
  settings::SavedSettings set_gpg_keyserver_verification_enabled(bool value);

  settings::SavedSettings set_ai_commit_message_prompt(std::string value);
  settings::SavedSettings set_ai_conflict_resolution_prompt(std::string value);
  settings::SavedSettings set_ai_commit_context_limit_kib(std::uint32_t value);
  settings::SavedSettings set_ai_conflict_context_limit_kib(std::uint32_t value);
  settings::SavedSettings set_ai_commit_message_max_tokens(std::uint32_t value);
  settings::SavedSettings set_ai_conflict_resolution_max_tokens(std::uint32_t value);
  settings::SavedSettings set_ai_effort_capability(const std::string& profile_id, ai::AiEffortCapability capability);

  void record_ai_usage(ai::AiUsageRecord record);
  settings::SavedSettings save_ai_profile(bool enabled, ai::AiProfile profile);
  settings::SavedSettings delete_ai_profile(const std::string& profile_id);
  settings::SavedSettings clear_ai_usage_history();
  settings::SavedSettings set_ai_privacy_settings(bool include_commit_history,
                                                  std::vector<std::string> global_exclusions);
  settings::SavedSettings set_ai_repository_policy(const std::string& repository_key, ai::AiRepositoryPolicy policy);
  settings::SavedSettings grant_ai_destination_consent(const std::string& destination);
  settings::SavedSettings disconnect_ai_profile_chatgpt(const std::string& profile_id);
  settings::SavedSettings set_ai_profile_chatgpt_account(const std::string& profile_id, const std::string& account_id,
                                                         const std::optional<std::string>& expected_account_id,
                                                         bool expected_disconnected);
  settings::SavedSettings remove_structured_output_mode(const std::string& key);
  settings::SavedSettings update_structured_output_modes(std::map<std::string, std::string> modes);

 private:
  // The command-line backend comes first: the default in-process backend is made with it.
  std::shared_ptr<const GitOperationHandler> cli_;
  std::shared_ptr<const GitOperationHandler> in_process_;
  settings::SettingsStore settings_;
};

// The settings store of `service`, keeping the service alive, for holders that outlive a call.
std::shared_ptr<settings::SettingsStore> shared_settings(std::shared_ptr<GitService> service);

}  // namespace pelmor::git
