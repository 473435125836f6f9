/*
 * Checks and formats the paths that requests name within a repository. The checks work on the text
 * alone and return a refusal as an error value, without touching the disk. The single-entry check
 * runs the inside-the-tree check first, and both walk the path by component. The last two
 * functions turn a path into git arguments or pathspecs.
 */
#include "work_tree_paths.h"

#include <fmt/format.h>

#include "git/text_trim.h"

namespace pelmor::git {

namespace {

GitError outside(std::string_view path) {
  return invalid_input(fmt::format("File path must stay inside the repository: {}", path));
}

// Calls `visit` with each component between the slashes, empty ones included.
template <typename Visit>
bool all_components(std::string_view path, Visit visit) {
  while (true) {
    const auto slash = path.find('/');
    // With no slash left, substr takes the whole rest, so "a/" visits "a" and then "", and an
    // empty path visits "" once.
    if (!visit(path.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

std::expected<std::string, GitError> requested_file_path(std::string_view path) {
  if (trim(path).empty()) return std::unexpected(invalid_input("File path is required"));
  return std::string(path);
}

std::expected<void, GitError> ensure_inside_work_tree(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(invalid_input("File paths cannot contain NUL characters"));
  }
  if (path.starts_with('/')) return std::unexpected(outside(path));
  // Whole components are compared, so "a..b" passes while "a/../b" is refused.
  if (!all_components(path, [](std::string_view component) { return component != ".."; })) {
    return std::unexpected(outside(path));
  }
  return {};
}

std::expected<void, GitError> ensure_single_work_tree_entry(std::string_view path) {
  if (auto inside = ensure_inside_work_tree(path); !inside) return inside;
  std::string_view entry = path;
  // Only one slash goes: "build//" becomes "build/", whose empty last component is refused below.
  if (entry.ends_with('/')) entry.remove_suffix(1);
  const bool single = all_components(
      entry, [](std::string_view component) { return !component.empty() && component != "." && component != ".git"; });
  if (!single) {
    return std::unexpected(invalid_input(fmt::format("File path does not name one file or folder: {}", path)));
  }
  return {};
}

GitArgumentList literal_path_run(std::initializer_list<std::string_view> words, std::string_view path) {
  GitArguments args({"--literal-pathspecs"});
  for (std::string_view word : words) args.add(word);
  return *args.add_paths({std::string(path)}).build();
}

std::vector<std::string> own_entry_pathspecs(std::string_view path) {
  const std::string literal = ":(literal)" + std::string(path);
  // A path such as "docs" also gets an exclusion of "docs/"; one already ending in a slash goes
  // out alone.
  if (path.ends_with('/')) return {literal};
  return {literal, ":(exclude,literal)" + std::string(path) + "/"};
}

}  // namespace pelmor::git
