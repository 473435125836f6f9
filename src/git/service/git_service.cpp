#include "git_service.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "git/cli/cli_git_handler.h"
#include "git/cli/pull_analysis.h"
#include "git/git_program.h"
#include "git/inprocess/gix_git_handler.h"
#include "git/operation_result.h"
#include "settings/config_file.h"
#include "settings/settings.h"

namespace pelmor::git {

GitService::GitService()
    : cli_(std::make_shared<const CliGitHandler>()),
      in_process_(std::make_shared<const GixGitHandler>(cli_)),
      settings_(std::make_unique<Settings>()) {}

GitService::GitService(std::shared_ptr<const GitOperationHandler> in_process,
                       std::shared_ptr<const GitOperationHandler> cli)
    : cli_(std::move(cli)), in_process_(std::move(in_process)), settings_(std::make_unique<Settings>()) {}

GitService::~GitService() = default;

void GitService::initialise_config(const std::filesystem::path& path) {
  bool reloading = false;
  {
    std::unique_lock lock(config_path_mutex_);
    reloading = config_path_.has_value();
    config_path_ = path;
  }
  bool save_needed = false;
  {
    const std::lock_guard saving(save_mutex_);
    LoadedConfig loaded = load_or_migrate(path, legacy_config_path(path));
    save_needed = loaded.save_needed;
    std::unique_lock lock(settings_mutex_);
    // A reload that cannot read the file keeps what is in memory: taking the defaults would let
    // the next save write them over the user's file.
    if (!(reloading && loaded.values_unread)) {
      set_configured_git_executable_path(loaded.settings.git_executable_path);
      *settings_ = std::move(loaded.settings);
      unread_reason_.reset();
      if (loaded.values_unread) unread_reason_ = std::move(loaded.unread_reason);
    }
    config_seen_ = loaded.seen;
  }
  if (save_needed) {
    if (auto saved = persist_settings(); !saved) {
      std::fprintf(stderr, "pelmor: could not save the settings: %s\n", saved.error().c_str());
    }
  }
}

Settings GitService::get_settings() const {
  std::shared_lock lock(settings_mutex_);
  return *settings_;
}

std::expected<void, std::string> GitService::persist_settings() const {
  std::filesystem::path path;
  {
    std::shared_lock lock(config_path_mutex_);
    if (!config_path_) return std::unexpected("Config path is not initialised");
    path = *config_path_;
  }
  const std::lock_guard saving(save_mutex_);
  Settings settings;
  bool unread = false;
  {
    std::shared_lock lock(settings_mutex_);
    settings = *settings_;
    unread = unread_reason_.has_value();
  }
  // The defaults in force while the file's values are unread are not the user's: none is written.
  const SettingPaths nothing;
  auto saved = persist(path, settings, {.only = unread ? &nothing : nullptr});
  if (!saved) return std::unexpected(std::move(saved.error()));
  std::unique_lock lock(settings_mutex_);
  config_seen_ = saved->seen;
  return {};
}

std::optional<UnreadConfig> GitService::unread_config() const {
  std::optional<std::string> path = get_config_file_path();
  std::shared_lock lock(settings_mutex_);
  if (!path || !unread_reason_) return std::nullopt;
  return UnreadConfig{.path = std::move(*path), .reason = *unread_reason_};
}

std::shared_ptr<const GitOperationHandler> GitService::active_read_handler() const {
  std::shared_lock lock(settings_mutex_);
  return settings_->backend_mode == BackendMode::default_mode ? in_process_ : cli_;
}

std::optional<std::string> GitService::get_config_file_path() const {
  std::shared_lock lock(config_path_mutex_);
  if (!config_path_) return std::nullopt;
  return path_to_string(*config_path_);
}

std::optional<std::string> GitService::get_config_folder_path() const {
  std::shared_lock lock(config_path_mutex_);
  if (!config_path_ || !config_path_->has_parent_path()) return std::nullopt;
  return path_to_string(config_path_->parent_path());
}

// The pull analysis follows no backend setting: the service runs the command line's own.
std::expected<PullAnalysis, GitError> GitService::analyze_pull(const RepoRequest& request) const {
  return git::analyze_pull(request);
}

#define PELMOR_GIT_SERVICE_METHOD_service_active(name, Argument, Reply)     \
  std::expected<Reply, GitError> GitService::name(Argument request) const { \
    return active_read_handler()->name(request);                            \
  }
#define PELMOR_GIT_SERVICE_METHOD_service_cli(name, Argument, Reply) \
  std::expected<Reply, GitError> GitService::name(Argument request) const { return cli_->name(request); }
#define PELMOR_GIT_SERVICE_METHOD_service_custom(name, Argument, Reply)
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

}  // namespace pelmor::git
