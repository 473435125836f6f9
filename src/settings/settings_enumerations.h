#pragma once
// The eight settings that are a choice among fixed options. Each is read and written by its exact
// name, in the JSON of a command argument or of the legacy settings file and in the configuration
// file (json_record.h, toml_record.h); the names are PascalCase but for CommitPrimaryAction's.

#include <string_view>
#include <type_traits>

#include "support/record_description.h"

namespace pelmor::settings {

// Which backend serves repository reads; writes always go through the git program.
enum class BackendMode {
  default_mode,  // the in-process reader, falling back to the git program when it fails
  git_cli_only,  // the git program
};

// The theme: following the desktop's colour-scheme preference, or forced light or dark.
enum class ThemeMode { system, light, dark };

// Alternating backgrounds of list rows, in two strengths.
enum class RowStriping { off, subtle, strong };

// The generic avatar source of commit authors; `off` fetches none.
enum class AvatarProviderMode { off, libravatar };

// Which date the commit history shows.
enum class CommitDateMode { author_date, committer_date };

// What the primary commit button does.
enum class CommitPrimaryAction { commit, commit_and_push };

// The graphics environment of the web view, from the next start on.
enum class LinuxGraphicsMode {
  automatic,  // workarounds only where start-up detects a need
  safe,       // X11 and software rendering forced
  native,     // no overrides
};

// Which window a repository opens in.
enum class RepoOpenBehaviour { ask, existing_window, new_window };

constexpr auto json_description(std::type_identity<BackendMode>) {
  using enum BackendMode;
  return support::enumeration<BackendMode>({{default_mode, "Default"}, {git_cli_only, "GitCliOnly"}});
}

constexpr auto json_description(std::type_identity<ThemeMode>) {
  using enum ThemeMode;
  return support::enumeration<ThemeMode>({{system, "System"}, {light, "Light"}, {dark, "Dark"}});
}

constexpr auto json_description(std::type_identity<RowStriping>) {
  using enum RowStriping;
  return support::enumeration<RowStriping>({{off, "Off"}, {subtle, "Subtle"}, {strong, "Strong"}});
}

constexpr auto json_description(std::type_identity<AvatarProviderMode>) {
  using enum AvatarProviderMode;
  return support::enumeration<AvatarProviderMode>({{off, "Off"}, {libravatar, "Libravatar"}});
}

constexpr auto json_description(std::type_identity<CommitDateMode>) {
  using enum CommitDateMode;
  return support::enumeration<CommitDateMode>({{author_date, "AuthorDate"}, {committer_date, "CommitterDate"}});
}

constexpr auto json_description(std::type_identity<CommitPrimaryAction>) {
  using enum CommitPrimaryAction;
  return support::enumeration<CommitPrimaryAction>({{commit, "commit"}, {commit_and_push, "commitAndPush"}});
}

constexpr auto json_description(std::type_identity<LinuxGraphicsMode>) {
  using enum LinuxGraphicsMode;
  return support::enumeration<LinuxGraphicsMode>({{automatic, "Auto"}, {safe, "Safe"}, {native, "Native"}});
}

constexpr auto json_description(std::type_identity<RepoOpenBehaviour>) {
  using enum RepoOpenBehaviour;
  return support::enumeration<RepoOpenBehaviour>(
      {{ask, "Ask"}, {existing_window, "ExistingWindow"}, {new_window, "NewWindow"}});
}

// The names the command table gives these types.
constexpr std::string_view command_type_name(std::type_identity<BackendMode>) { return "BackendMode"; }
constexpr std::string_view command_type_name(std::type_identity<ThemeMode>) { return "ThemeMode"; }
constexpr std::string_view command_type_name(std::type_identity<RowStriping>) { return "RowStriping"; }
constexpr std::string_view command_type_name(std::type_identity<AvatarProviderMode>) { return "AvatarProviderMode"; }
constexpr std::string_view command_type_name(std::type_identity<CommitDateMode>) { return "CommitDateMode"; }
constexpr std::string_view command_type_name(std::type_identity<CommitPrimaryAction>) { return "CommitPrimaryAction"; }
constexpr std::string_view command_type_name(std::type_identity<LinuxGraphicsMode>) { return "LinuxGraphicsMode"; }
constexpr std::string_view command_type_name(std::type_identity<RepoOpenBehaviour>) { return "RepoOpenBehaviour"; }

}  // namespace pelmor::settings
