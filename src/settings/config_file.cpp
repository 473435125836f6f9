#include "settings/config_file.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "settings/config_lock.h"
#include "settings/config_merge.h"
#include "settings/config_template.h"
#include "settings/legacy_ai_migration.h"
#include "settings/legacy_config_json.h"
#include "settings/settings_toml.h"
#include "support/ascii_characters.h"
#include "support/atomic_file.h"
#include "support/toml_record.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;

struct ReadFailure {
  int error = 0;       // errno
  std::string reason;  // for the user, without the path
  std::string text;
};

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

ReadFailure read_failure(const fs::path& path, int error, std::string reason) {
  return ReadFailure{error, reason, fmt::format("cannot read {}: {}", path.string(), reason)};
}

ReadFailure read_failure(const fs::path& path, int error) { return read_failure(path, error, std::strerror(error)); }

// The whole file, or why not: one longer than max_config_bytes is refused before it fills memory.
std::expected<std::string, ReadFailure> read_text(const fs::path& path) {
  const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rbe"));
  if (!file) return std::unexpected(read_failure(path, errno));
  std::string text;
  std::array<char, 65536> buffer{};
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get())) {
    if (text.size() + count > max_config_bytes) {
      return std::unexpected(
          read_failure(path, EFBIG, fmt::format("it is larger than {} MiB", max_config_bytes >> 20)));
    }
    text.append(buffer.data(), count);
  }
  if (std::ferror(file.get())) return std::unexpected(read_failure(path, errno));
  return text;
}

ConfigTextSeen fingerprint(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::expected<void, std::string> create_parent(const fs::path& path) {
  if (!path.has_parent_path()) return {};
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(fmt::format("cannot create {}: {}", path.parent_path().string(), error.message()));
  return {};
}

std::expected<ConfigFileLock, std::string> create_parent_and_lock(const fs::path& path) {
  if (auto created = create_parent(path); !created) return std::unexpected(std::move(created.error()));
  return lock_config_file(path);
}

// A save that was killed before its rename leaves its temporary file, a whole copy of the
// configuration. Every save holds the lock, so under it any such file is abandoned.
void remove_abandoned_saves(const fs::path& config_path) {
  std::error_code error;
  if (!fs::is_directory(config_path.parent_path().empty() ? fs::path(".") : config_path.parent_path(), error)) return;
  if (auto lock = lock_config_file(config_path)) support::remove_abandoned_temporaries(config_path);
}

void normalise_auto_fetch_interval(Settings& settings) {
  settings.auto_fetch_interval_minutes = normalise_auto_fetch_interval_minutes(settings.auto_fetch_interval_minutes);
}

// The template with `settings` merged in.
std::expected<support::TomlDocument, std::string> template_with(const Settings& settings) {
  auto document = support::toml_document_parse(config_template());
  if (!document) return std::unexpected("Failed to parse template: " + document.error());
  if (auto applied = apply_settings_to_doc(*document, settings); !applied) return std::unexpected(applied.error());
  return document;
}

// Moves config.json aside as config.json.old, unless that name is taken: an earlier copy is never
// overwritten. A failure leaves config.json where it is, to be tried at the next start. Gives where
// the file is now.
fs::path archive_migrated_json_config(const fs::path& legacy_path) {
  const fs::path archived = legacy_path.string() + ".old";
  struct stat status{};
  if (::lstat(legacy_path.c_str(), &status) != 0) return legacy_path;
  if (::lstat(archived.c_str(), &status) == 0 || errno != ENOENT) return legacy_path;
  std::error_code error;
  fs::rename(legacy_path, archived, error);
  return error ? legacy_path : archived;
}

// The file's text as this program last read or wrote it in a save, with that text parsed: a save
// after a save finds the same text and need not parse a long usage history again.
struct ParsedConfig {
  fs::path path;
  support::TomlDocument document;
};

std::mutex parsed_config_mutex;
std::optional<ParsedConfig> parsed_config;

// The document of `text`, read from `path`: the one kept from the last save when it has that text.
std::expected<support::TomlDocument, std::string> parse_config(const fs::path& path, const std::string& text) {
  {
    const std::lock_guard lock(parsed_config_mutex);
    if (parsed_config && parsed_config->path == path && parsed_config->document.text == text) {
      support::TomlDocument kept = std::move(parsed_config->document);
      parsed_config.reset();
      return kept;
    }
  }
  return support::toml_document_parse(text);
}

void keep_parsed_config(const fs::path& path, support::TomlDocument document) {
  const std::lock_guard lock(parsed_config_mutex);
  parsed_config = ParsedConfig{.path = path, .document = std::move(document)};
}

LoadedConfig unread_defaults(std::string reason) {
  return LoadedConfig{.settings = Settings{}, .values_unread = true, .unread_reason = std::move(reason)};
}

// The settings of a file's text as the program takes them in: the interval one it offers, the
// legacy AI keys carried over (true when there were any).
struct ReadSettings {
  Settings settings;
  bool held_legacy_keys = false;
};

support::Decoded<ReadSettings> read_settings_text(std::string_view text) {
  auto read = settings_read_toml(text);
  if (!read) return std::unexpected(std::move(read.error()));
  normalise_auto_fetch_interval(*read);
  const bool held_legacy_keys = migrate_legacy_ai(*read);
  return ReadSettings{.settings = std::move(*read), .held_legacy_keys = held_legacy_keys};
}

LoadedConfig load_text(const std::string& text, const fs::path& legacy_path) {
  auto read = read_settings_text(text);
  if (!read) {
    LoadedConfig unread = unread_defaults(std::move(read.error()));
    unread.seen = fingerprint(text);
    return unread;
  }
  archive_migrated_json_config(legacy_path);
  return LoadedConfig{
      .settings = std::move(read->settings), .save_needed = read->held_legacy_keys, .seen = fingerprint(text)};
}

// What the legacy file gave.
struct LegacySettings {
  Settings settings;
  bool unread = false;  // it did not read: `settings` are the defaults
};

// The settings of the legacy file, carried over (the defaults when it does not read); nothing when
// there is no legacy file.
std::optional<LegacySettings> legacy_settings(const fs::path& legacy_path) {
  auto text = read_text(legacy_path);
  if (!text && text.error().error == ENOENT) return std::nullopt;
  auto read = settings_read_legacy_json(text ? *text : std::string());
  LegacySettings legacy{.settings = read ? std::move(*read) : Settings{}, .unread = !read};
  normalise_auto_fetch_interval(legacy.settings);
  migrate_legacy_ai(legacy.settings);
  return legacy;
}

// The user would otherwise find their settings gone and only the moved file to show for it. The
// reader's reason is not given: it can quote the file, whose headers may hold tokens.
void report_unread_legacy_file(const fs::path& legacy_path, const fs::path& kept_at) {
  std::fprintf(stderr, "%s could not be read; nothing was carried over from it, and it is kept as %s\n",
               legacy_path.c_str(), kept_at.c_str());
}

}  // namespace

fs::path legacy_config_path(const fs::path& config_path) {
  fs::path legacy = config_path;
  legacy.replace_extension("json");
  return legacy;
}

LoadedConfig load_or_migrate(const fs::path& config_path, const fs::path& legacy_path) {
  remove_abandoned_saves(config_path);
  auto text = read_text(config_path);
  if (text) return load_text(*text, legacy_path);
  if (text.error().error != ENOENT) return unread_defaults(std::move(text.error().reason));

  // Under the lock, so that two instances starting together do not both create the file, and the
  // second does not overwrite what the first has saved since.
  auto lock = create_parent_and_lock(config_path);
  if (lock) {
    text = read_text(config_path);
    if (text) return load_text(*text, legacy_path);
    if (text.error().error != ENOENT) return unread_defaults(std::move(text.error().reason));
  }
  std::optional<LegacySettings> carried_over = legacy_settings(legacy_path);
  Settings settings = carried_over ? std::move(carried_over->settings) : Settings{};
  std::optional<ConfigTextSeen> seen;
  if (lock) {
    if (auto document = template_with(settings);
        document && support::replace_file_atomically(config_path, document->text, {})) {
      seen = fingerprint(document->text);
    }
  }
  const bool written = seen.has_value();
  if (written && carried_over) {
    const fs::path kept_at = archive_migrated_json_config(legacy_path);
    if (carried_over->unread) report_unread_legacy_file(legacy_path, kept_at);
  }
  return LoadedConfig{.settings = std::move(settings), .save_needed = !written, .seen = seen};
}

std::expected<SavedConfig, std::string> persist(const fs::path& config_path, const Settings& settings,
                                                const PersistOptions& options) {
  auto lock = create_parent_and_lock(config_path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  support::remove_abandoned_temporaries(config_path, options.replace);
  auto text = read_text(config_path);
  if (!text) {
    if (text.error().error != ENOENT) return std::unexpected(std::move(text.error().text));
    // Nothing of anyone's to keep: the whole record goes in, `only` or not.
    auto document = template_with(settings);
    if (!document) return std::unexpected(std::move(document.error()));
    if (auto written = support::replace_file_atomically(config_path, document->text, options.replace); !written) {
      return std::unexpected(std::move(written.error()));
    }
    return SavedConfig{.seen = fingerprint(document->text)};
  }
  const bool written_by_others = !options.seen || *options.seen != fingerprint(*text);
  auto document = parse_config(config_path, *text);
  if (!document) return std::unexpected("Failed to parse config.toml: " + document.error());
  if (auto applied = apply_settings_to_doc(*document, settings, options.only); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  if (document->text != *text) {
    if (auto written = support::replace_file_atomically(config_path, document->text, options.replace); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  SavedConfig saved{.seen = fingerprint(document->text)};
  if (written_by_others) {
    if (auto read = read_settings_text(document->text)) saved.settings = std::move(read->settings);
  }
  keep_parsed_config(config_path, std::move(*document));
  return saved;
}

std::optional<std::string> read_linux_graphics_mode_from_toml(const fs::path& config_path) {
  const auto text = read_text(config_path);
  if (!text) return std::nullopt;
  const auto root = support::parse_toml_text(*text);
  if (!root) return std::nullopt;
  const auto* mode = root->get_as<std::string>("linuxGraphicsMode");
  if (mode == nullptr) return std::nullopt;
  return support::ascii_lowered(mode->get());
}

}  // namespace pelmor::settings
