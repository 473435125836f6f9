/*
 * Finds the bytes behind a displayed path by decoding the listed names in the same lossy way and
 * comparing the results. name_git_knows gathers the names from two git listings when the text
 * holds U+FFFD, and match_shown_path picks the one that fits.
 */
#include "git/shown_paths.h"

#include <fmt/format.h>

#include <set>

#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

// A well-formed name may hold U+FFFD itself; it takes the longer way and still matches, since
// decoding leaves it unchanged.
bool reads_as_lossy(std::string_view path) { return path.find(replacement_character) != std::string_view::npos; }

std::expected<std::string, GitError> match_shown_path(const std::vector<std::string>& names, std::string_view shown) {
  const bool folder = shown.ends_with('/');
  const std::string_view wanted = folder ? shown.substr(0, shown.size() - 1) : shown;
  // A set, because a file in both the index and HEAD is listed twice and must not count as
  // ambiguous.
  std::set<std::string> matches;
  for (const std::string& name : names) {
    const std::string_view whole = name;
    if (!folder && support::decode_utf8_lossy(whole) == wanted) matches.emplace(whole);
    // Each folder the name lies in.
    for (std::size_t slash = whole.find('/'); slash != std::string_view::npos; slash = whole.find('/', slash + 1)) {
      const std::string_view prefix = whole.substr(0, slash);
      // For "a/b/c" this tries "a", then "a/b". The slash returns only if the request had one.
      if (support::decode_utf8_lossy(prefix) == wanted) matches.emplace(std::string(prefix) + (folder ? "/" : ""));
    }
  }
  if (matches.empty()) return std::string(shown);
  if (matches.size() > 1) {
    return std::unexpected(invalid_input(
        fmt::format("More than one file name reads as '{}': rename them in a terminal to tell them apart", shown)));
  }
  return *matches.begin();
}

std::expected<std::string, GitError> name_git_knows(const std::filesystem::path& repository, std::string_view shown) {
  if (!reads_as_lossy(shown)) return std::string(shown);
  std::vector<std::string> names;
  const auto add_listing = [&](GitArgumentList arguments) {
    auto listed = run_git({.kind = GitRunKind::read,
                           .arguments = std::move(arguments),
                           .working_directory = repository,
                           .optional_locks = false,
                           .output = GitOutputForm::bytes});
    // A failed listing is skipped, as in a repository without commits, where HEAD names no tree;
    // the other can still match.
    if (!listed) return;
    for (std::string_view name : nul_records(*listed)) names.emplace_back(name);
  };
  add_listing({"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
  // Adds files whose removal is staged: HEAD has them, the index no longer does.
  add_listing({"ls-tree", "-r", "-z", "--name-only", "--full-tree", "HEAD"});
  return match_shown_path(names, shown);
}

}  // namespace pelmor::git
