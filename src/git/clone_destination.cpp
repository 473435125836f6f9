/*
 * Picks the folder for a clone from the URL and the destination given, looking at the disk but
 * creating nothing. Both texts are trimmed and checked before the disk is read; only a destination
 * that is a folder with something in it needs the name taken from the URL.
 */
#include "clone_destination.h"

#include <fmt/format.h>

#include <system_error>

#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

std::optional<std::string> repo_name_from_url(std::string_view url) {
  std::string_view name = support::trim_white_space(url);
  while (name.ends_with('/')) name.remove_suffix(1);
  // The ':' is for scp-like locations: "host:app.git/" has lost its slash by now, loses "host:"
  // here and ".git" next, which leaves "app".
  if (const auto separator = name.find_last_of("/\\:"); separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  }
  while (name.ends_with(".git")) name.remove_suffix(4);
  name = support::trim_white_space(name);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::expected<fs::path, GitError> resolve_clone_destination(std::string_view url, std::string_view destination) {
  const std::string_view trimmed_url = support::trim_white_space(url);
  if (auto checked = validate_git_location(trimmed_url, "Repository URL"); !checked) {
    return std::unexpected(checked.error());
  }
  const std::string_view trimmed = support::trim_white_space(destination);
  if (trimmed.empty()) return std::unexpected(invalid_input("Destination path cannot be empty"));
  const fs::path target(trimmed);

  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  // A path whose status cannot be read is treated like a missing one and returned unchanged.
  if (error || !fs::exists(status)) return target;
  if (!fs::is_directory(status)) {
    return std::unexpected(
        invalid_input(fmt::format("Destination must be a directory path: {}", path_to_string(target))));
  }
  fs::directory_iterator entries(target, error);
  if (error) return std::unexpected(io_error(error.message()));
  if (entries == fs::directory_iterator()) return target;

  const auto name = repo_name_from_url(trimmed_url);
  if (!name) return std::unexpected(invalid_input("Could not derive repository name from URL"));
  const fs::path inside = target / *name;
  // symlink_status does not follow links, so a dangling link of this name counts as taken too.
  if (fs::exists(fs::symlink_status(inside, error))) {
    return std::unexpected(invalid_input(fmt::format("Target path already exists: {}", path_to_string(inside))));
  }
  return inside;
}

}  // namespace pelmor::git
