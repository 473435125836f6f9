#pragma once
// The two theme files, light.toml and dark.toml: created from the built-in themes when missing,
// read afresh at every load, and replaced file by file by the built-in theme when unusable.
// Nothing is cached, so an edited file counts from the next load on. Problems are reported as
// single lines on standard error; a load never fails.

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/atomic_file.h"
#include "window/theme_records.h"

namespace pelmor::window {

struct ThemeFolder {
  std::filesystem::path path;
  // In the system's temporary folder, where other users may create files: its folders are made
  // for this user alone, what another user owns there is not used, and no symbolic link is
  // followed.
  bool shared = false;
  // How the files are written; tests make the write fail at its last step.
  support::AtomicReplaceOptions replace{};
};

// `themes` in the application's configuration folder; without one, `pelmor/themes` in the
// system's temporary folder.
ThemeFolder theme_folder(const std::optional<std::filesystem::path>& config_folder);

// The file's theme when it reads and validates with `expected_mode`, else `builtin`. A missing
// file is created from `builtin_text` (failures to do so are silent). A light file that is still
// the previous built-in text is brought up to date.
ThemeDefinition load_or_create_theme(const ThemeFolder& folder, std::string_view file_name,
                                     std::string_view builtin_text, ThemeDefinition builtin,
                                     std::string_view expected_mode);

// Both themes, light.toml then dark.toml.
ThemeBundle load_or_create_theme_bundle(const ThemeFolder& folder);

}  // namespace pelmor::window
