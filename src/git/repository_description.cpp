#include "git/repository_description.h"

#include <filesystem>
#include <system_error>

#include "support/bounded_file.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view default_description =
    "Unnamed repository; edit this file 'description' to name the repository.";
constexpr std::string_view gitdir_prefix = "gitdir:";
// Far beyond any name or pointer file; a larger file is not read at all, and a FIFO or a device in
// its place cannot hold the main thread.
constexpr std::size_t small_file_limit = std::size_t{64} * 1024;

// The Git directory that the work tree's `.git` entry names.
std::optional<fs::path> git_directory_named_by(const fs::path& work_tree) {
  const fs::path entry = work_tree / ".git";
  std::error_code error;
  const fs::file_status status = fs::status(entry, error);
  if (error) return std::nullopt;
  if (fs::is_directory(status)) return entry;
  if (!fs::is_regular_file(status)) return std::nullopt;
  const auto text = support::read_small_text_file(entry, small_file_limit);
  if (!text) return std::nullopt;
  const std::string_view pointer = support::trim_white_space(*text);
  if (!pointer.starts_with(gitdir_prefix)) return std::nullopt;
  const std::string_view location = support::trim_white_space(pointer.substr(gitdir_prefix.size()));
  if (location.empty()) return std::nullopt;
  const fs::path target(location);
  return target.is_absolute() ? target : work_tree / target;
}

}  // namespace

std::optional<std::string> repository_display_name(std::string_view repo_path) {
  const std::string_view trimmed = support::trim_white_space(repo_path);
  if (trimmed.empty()) return std::nullopt;
  const auto git_directory = git_directory_named_by(fs::path(trimmed));
  if (!git_directory) return std::nullopt;
  const auto description = support::read_small_text_file(*git_directory / "description", small_file_limit);
  if (!description) return std::nullopt;
  const std::string_view name = support::trim_white_space(*description);
  if (name.empty() || name == default_description) return std::nullopt;
  return std::string(name);
}

}  // namespace pelmor::git
