/*
 * Keeps the settings record in memory, loads it from the configuration file and writes it back.
 * The save lock is held through a whole load or save, so these run one at a time; the settings
 * lock covers only copying or replacing the record. Where both are needed, the save lock comes
 * first. The path has its own lock, released before either of the others is taken.
 */
#include "settings_store.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "settings/config_file.h"
#include "settings/settings.h"
#include "support/utf8_decoder.h"

namespace pelmor::settings {

SettingsStore::SettingsStore(GitProgramChanged git_program_changed)
    : git_program_changed_(std::move(git_program_changed)), settings_(std::make_unique<Settings>()) {}

// Defined here, where Settings is complete: the header only declares it, and unique_ptr cannot
// delete an incomplete type.
SettingsStore::~SettingsStore() = default;

void SettingsStore::git_program_changed(std::string_view program) const {
  // The constructor's default is an empty std::function, which would throw if called.
  if (git_program_changed_) git_program_changed_(program);
}

void SettingsStore::initialise_config(const std::filesystem::path& path) {
  bool reloading = false;
  {
    std::unique_lock lock(config_path_mutex_);
    // A path set earlier is what tells a reload from the first load, so this is read before the
    // new path replaces it.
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
      // Must come before the next line moves the record away. The settings lock is held
      // exclusively here, so the callback must not call get_settings or anything else that takes
      // it.
      git_program_changed(loaded.settings.git_executable_path);
      *settings_ = std::move(loaded.settings);
      unread_reason_.reset();
      if (loaded.values_unread) unread_reason_ = std::move(loaded.unread_reason);
    }
    config_seen_ = loaded.seen;
  }
  // persist_settings takes the save lock itself and std::mutex is not recursive, so this waits
  // until the block above has let go. A failed save is only reported; the loaded settings stay in
  // force.
  if (save_needed) {
    if (auto saved = persist_settings(); !saved) {
      std::fprintf(stderr, "pelmor: could not save the settings: %s\n", saved.error().c_str());
    }
  }
}

Settings SettingsStore::get_settings() const {
  std::shared_lock lock(settings_mutex_);
  return *settings_;
}

std::expected<void, std::string> SettingsStore::persist_settings() const {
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

std::optional<UnreadConfig> SettingsStore::unread_config() const {
  std::optional<std::string> path = get_config_file_path();
  std::shared_lock lock(settings_mutex_);
  if (!path || !unread_reason_) return std::nullopt;
  return UnreadConfig{.path = std::move(*path), .reason = *unread_reason_};
}

// Paths as UTF-8 text, ill-formed bytes replaced by U+FFFD, as the pages are given every path.
std::optional<std::string> SettingsStore::get_config_file_path() const {
  std::shared_lock lock(config_path_mutex_);
  if (!config_path_) return std::nullopt;
  return support::decode_utf8_lossy(config_path_->native());
}

std::optional<std::string> SettingsStore::get_config_folder_path() const {
  std::shared_lock lock(config_path_mutex_);
  // A bare file name such as "config.toml" has no parent path and gives nothing.
  if (!config_path_ || !config_path_->has_parent_path()) return std::nullopt;
  return support::decode_utf8_lossy(config_path_->parent_path().native());
}

BackendMode SettingsStore::backend_mode() const {
  std::shared_lock lock(settings_mutex_);
  return settings_->backend_mode;
}

}  // namespace pelmor::settings
