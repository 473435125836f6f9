/*
 * Finds the Git directory behind a working tree, following a ".git" file one step; an unreadable
 * file, a wrong prefix and a missing folder all end in the same message.
 */
#include "watcher/git_directory.h"

#include <optional>

#include "support/bounded_file.h"

namespace pelmor::watcher {

namespace fs = std::filesystem;

namespace {

// A ".git" file is one short line; anything much longer is not one.
constexpr std::size_t git_file_limit = std::size_t{64} * 1024;
constexpr std::string_view git_file_prefix = "gitdir: ";

std::optional<fs::path> read_git_file(const fs::path& file) {
  auto read = support::read_bounded_file(file, {.limit = git_file_limit, .follow_link = true});
  if (!read || !read->starts_with(git_file_prefix)) return std::nullopt;
  // Trailing line ends are stripped because they would otherwise become part of the folder's name.
  std::string text = std::move(*read);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  fs::path named(text.substr(git_file_prefix.size()));
  if (named.empty()) return std::nullopt;
  // For "/w/sub/.git" naming "../g/sub" this gives "/w/sub/../g/sub"; the dots are kept.
  return named.is_absolute() ? named : file.parent_path() / named;
}

}  // namespace

std::expected<fs::path, std::string> find_git_directory(std::string_view repo_path) {
  const auto missing = [repo_path] { return std::unexpected("No .git directory found in " + std::string(repo_path)); };
  const fs::path entry = fs::path(repo_path) / ".git";
  std::error_code error;
  // Links are followed, so a ".git" link to a folder counts as a folder and is returned under the
  // link's own path.
  const auto status = fs::status(entry, error);
  if (error) return missing();
  if (fs::is_directory(status)) return entry;
  if (!fs::is_regular_file(status)) return missing();
  auto named = read_git_file(entry);
  if (!named || !fs::is_directory(*named, error)) return missing();
  return *named;
}

}  // namespace pelmor::watcher
