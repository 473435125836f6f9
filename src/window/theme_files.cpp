#include "window/theme_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <system_error>

#include "support/atomic_file.h"
#include "support/bounded_file.h"
#include "support/temporary_directory.h"
#include "support/utf8_decoder.h"
#include "window/builtin_themes.h"
#include "window/theme_values.h"

namespace pelmor::window {
namespace {

namespace fs = std::filesystem;

// A theme is a few kilobytes of text.
constexpr std::size_t max_theme_file_bytes = std::size_t{1024} * 1024;

std::string display_path(const fs::path& path) { return support::decode_utf8_lossy(path.native()); }

void print_line(const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool owned_folder(const fs::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Each level of the shared folder below the temporary folder is a real folder of this user,
// created for this user alone when `create` asks and it is missing.
bool shared_folder_usable(const ThemeFolder& folder, bool create) {
  for (const fs::path& level : {folder.path.parent_path(), folder.path}) {
    if (create) ::mkdir(level.c_str(), 0700);
    if (!owned_folder(level)) return false;
  }
  return true;
}

// Replaced whole, so another instance reading at the same moment sees the old text or the new,
// never a half-written file that it would report as broken.
std::expected<void, std::string> write_theme_file(const ThemeFolder& folder, const fs::path& path,
                                                  std::string_view text) {
  support::AtomicReplaceOptions options = folder.replace;
  if (folder.shared) options.follow_links = false;
  return support::replace_file_atomically(path, text, options);
}

// The file's text, or why it cannot be used. Read as every small file is: without waiting on a
// FIFO, regular files only, and no more than a theme ever needs.
std::expected<std::string, std::string> read_theme_file(const ThemeFolder& folder, const fs::path& path) {
  if (folder.shared && !shared_folder_usable(folder, false))
    return std::unexpected("the folder is not this user's own");
  auto text = support::read_bounded_file(
      path, {.limit = max_theme_file_bytes, .follow_link = !folder.shared, .only_own = folder.shared});
  if (!text) {
    if (text.error() == std::errc::operation_not_permitted) return std::unexpected("the file belongs to another user");
    return std::unexpected(text.error().message());
  }
  if (!support::is_valid_utf8(*text)) return std::unexpected("stream did not contain valid UTF-8");
  return std::move(*text);
}

bool file_metadata_readable(const ThemeFolder& folder, const fs::path& path) {
  struct stat info{};
  return (folder.shared ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info)) == 0;
}

void create_missing_file(const ThemeFolder& folder, const fs::path& path, std::string_view text) {
  if (folder.shared) {
    if (!shared_folder_usable(folder, true)) return;
  } else {
    std::error_code ignored;
    fs::create_directories(folder.path, ignored);
  }
  (void)write_theme_file(folder, path, text);
}

// The light theme as the previous release wrote it: one row colour differs.
std::string previous_light_default() {
  std::string text(builtin_light_theme_text);
  const std::string current = "rowAlternateStrong = \"#dfe6ef\"";
  const std::string previous = "rowAlternateStrong = \"#e8edf4\"";
  for (auto at = text.find(current); at != std::string::npos; at = text.find(current, at + previous.size())) {
    text.replace(at, current.size(), previous);
  }
  return text;
}

ThemeDefinition parse_builtin(std::string_view text) {
  auto theme = read_theme_definition(text);
  if (!theme) {
    print_line("pelmor: a built-in theme does not parse: " + theme.error());
    std::abort();
  }
  return std::move(*theme);
}

}  // namespace

ThemeFolder theme_folder(const std::optional<fs::path>& config_folder) {
  if (config_folder) return {*config_folder / "themes", false};
  return {support::temporary_directory() / "pelmor" / "themes", true};
}

ThemeDefinition load_or_create_theme(const ThemeFolder& folder, std::string_view file_name,
                                     std::string_view builtin_text, ThemeDefinition builtin,
                                     std::string_view expected_mode) {
  const fs::path path = folder.path / fs::path(std::string(file_name));
  if (!file_metadata_readable(folder, path)) {
    create_missing_file(folder, path, builtin_text);
    return builtin;
  }
  auto content = read_theme_file(folder, path);
  if (!content) {
    print_line("Failed to read theme " + display_path(path) + ": " + content.error() + ". Using built-in fallback.");
    return builtin;
  }
  if (expected_mode == "light" && *content == previous_light_default()) {
    if (auto written = write_theme_file(folder, path, builtin_text); !written) {
      print_line("Failed to update theme " + display_path(path) + ": " + written.error() + ".");
    }
    content = std::string(builtin_text);
  }
  auto theme = read_theme_definition(*content);
  std::string failure;
  if (!theme) {
    failure = theme.error();
  } else if (auto valid = validate_theme(*theme, expected_mode); !valid) {
    failure = valid.error();
  } else {
    return std::move(*theme);
  }
  print_line("Failed to load theme " + display_path(path) + ": " + failure + ". Using built-in fallback.");
  return builtin;
}

ThemeBundle load_or_create_theme_bundle(const ThemeFolder& folder) {
  ThemeBundle bundle;
  bundle.light = load_or_create_theme(folder, "light.toml", builtin_light_theme_text,
                                      parse_builtin(builtin_light_theme_text), "light");
  bundle.dark = load_or_create_theme(folder, "dark.toml", builtin_dark_theme_text,
                                     parse_builtin(builtin_dark_theme_text), "dark");
  return bundle;
}

}  // namespace pelmor::window
