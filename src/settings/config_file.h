#pragma once
// The configuration file, config.toml in the application's configuration folder: created from the
// commented template at the first start, read once at start-up, and saved on every settings
// change with the user's comments, blank lines, key order and unknown keys kept (config_merge.h).
// Older files are migrated: the legacy config.json beside it, moved aside as config.json.old once
// carried over, and the legacy AI keys inside either file.
//
// Every write replaces the file atomically, and each read-modify-write holds the file's lock
// (config_lock.h), so neither a crash nor another instance saving at the same moment leaves a
// file that is half written or has lost the other's change. Nothing is kept between calls: each
// save reads the file again, so what the user adds by hand meanwhile survives.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/setting_paths.h"
#include "settings/settings.h"
#include "support/atomic_file.h"

namespace pelmor::settings {

// Far more than the settings ever take (every text has a limit and the usage history a count), yet
// small enough that reading and parsing it stays a matter of seconds. A longer file is not read.
inline constexpr std::size_t max_config_bytes = std::size_t{32} * 1024 * 1024;

// A fingerprint of the file's text as one caller last saw it, loaded or saved: a save that finds
// another tells that someone else wrote the file meanwhile.
using ConfigTextSeen = std::size_t;

// What start-up has to go on.
struct LoadedConfig {
  Settings settings;
  // The caller must save at once: writing the new file failed, or the file still held legacy AI keys.
  bool save_needed = false;
  // The file is there but its values were not taken: it could not be read, is not valid TOML, or
  // holds a value of the wrong kind. `settings` are then the defaults, not the user's, and saves
  // must name what changed since (PersistOptions::only) so the user's values stay as written.
  bool values_unread = false;
  // Why, in words for the user, when values_unread holds (the system's reason, the size, or the
  // reader's, which names the key, line and column): the file is not to be taken as empty.
  std::string unread_reason;
  // The text it was read from, when it was.
  std::optional<ConfigTextSeen> seen;
};

// config.json beside config.toml.
std::filesystem::path legacy_config_path(const std::filesystem::path& config_path);

// Reads the settings at start-up, migrating and creating files as needed; never fails, every
// failure falling back to the defaults. Only a missing file counts as absent: one that cannot be
// read is left alone. A legacy file that does not read is still moved aside, and one line on
// standard error says so and where it was kept.
LoadedConfig load_or_migrate(const std::filesystem::path& config_path, const std::filesystem::path& legacy_path);

// Options of persist.
struct PersistOptions {
  // The fields a change touched (changed_setting_paths): only those are written, onto whatever the
  // file holds by then, so that a save never takes back what another instance wrote meanwhile.
  // Without it the whole record goes in.
  const SettingPaths* only = nullptr;
  // The text the caller last saw; a save that finds another reads the result back for it.
  std::optional<ConfigTextSeen> seen{};
  support::AtomicReplaceOptions replace{};  // tests only
};

// What a save left in the file.
struct SavedConfig {
  ConfigTextSeen seen = 0;
  // The settings the file holds now, read back when it held a text other than the one the caller
  // saw (another instance or a hand edit changed it) and that reads; otherwise nothing: it holds
  // the caller's settings with the change.
  std::optional<Settings> settings;
};

// Saves the settings into the file, creating it from the template when it is missing. Fails with
// the system's error text when the file cannot be read or written (a file longer than
// max_config_bytes is not read), or with "Failed to parse config.toml: " and the parser's message
// when it is not valid TOML; the file is then unchanged.
std::expected<SavedConfig, std::string> persist(const std::filesystem::path& config_path, const Settings& settings,
                                                const PersistOptions& options = {});

// The graphics mode, ASCII-lower-cased and not checked, for start-up to steer the toolkit before
// the settings are loaded: the root key linuxGraphicsMode when it holds a text. Nothing when the
// file cannot be read or parsed, or the key is missing or not a text.
std::optional<std::string> read_linux_graphics_mode_from_toml(const std::filesystem::path& config_path);

}  // namespace pelmor::settings
