/*
 * Counts the conflict markers still staged in files whose conflicts were already resolved in the
 * index. A first git run lists those files from the resolve-undo records, and a second checks the
 * staged changes of just these paths. The report is then matched back to the paths and summed per
 * file. When either run fails the answer is empty, the same as when nothing was found.
 */
#include "staged_conflict_markers.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "git/git_runner.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

// `git ls-files --resolve-undo -z`: "<mode> <object> <stage>\t<path>" records, one per side.
std::vector<std::string> resolved_paths(std::string_view listing) {
  std::vector<std::string> paths;
  while (!listing.empty()) {
    // A missing final NUL gives npos, which the minimum turns into the rest of the listing; the
    // second minimum keeps the removal within bounds.
    const auto end = std::min(listing.find('\0'), listing.size());
    const std::string_view record = listing.substr(0, end);
    listing.remove_prefix(std::min(end + 1, listing.size()));
    const auto tab = record.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string path(record.substr(tab + 1));
    // A path has up to three records, one per stage, but is kept once, in the order of its first
    // record.
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(std::move(path));
  }
  return paths;
}

constexpr std::string_view marker_problem = ": leftover conflict marker";

}  // namespace

std::vector<MarkedFile> staged_conflict_markers(const std::filesystem::path& repository) {
  auto listing = run_git({.kind = GitRunKind::read,
                          .arguments = {"ls-files", "--resolve-undo", "-z"},
                          .working_directory = repository,
                          .optional_locks = false,
                          .output = GitOutputForm::bytes});
  if (!listing) return {};
  const std::vector<std::string> paths = resolved_paths(*listing);
  // Needed before the second run: with no path after "--", git would check every staged file.
  if (paths.empty()) return {};
  // The check exits 2 when it finds problems; whitespace errors are among them and are skipped.
  GitArgumentList args = {"-c",      "core.quotepath=false", "--literal-pathspecs", "diff", "--cached",
                          "--check", "--no-color",           "--no-ext-diff",       "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  auto check = run_git({.kind = GitRunKind::read,
                        .arguments = std::move(args),
                        .working_directory = repository,
                        .allowed_exit_codes = {2},
                        .optional_locks = false,
                        .output = GitOutputForm::bytes});
  if (!check) return {};
  std::vector<MarkedFile> marked;
  std::string_view rest = *check;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.ends_with(marker_problem)) continue;
    // "<path>:<line>: leftover conflict marker"; the path is one of those asked about.
    const auto found = std::ranges::find_if(paths, [line](const std::string& path) {
      // The colon test tells a path from a longer one that starts the same: for "src/a.cpp:12:
      // ..." the path "src/a" meets '.' and is passed over. The size test comes first so that the
      // index stays inside the line.
      return line.size() > path.size() && line.starts_with(path) && line[path.size()] == ':';
    });
    if (found == paths.end()) continue;
    // Git was asked with the raw bytes; only the reply holds decoded text. Entries are looked up
    // by that text, so paths that decode alike share one count.
    const std::string path = support::decode_utf8_lossy(*found);
    auto entry = std::ranges::find(marked, path, &MarkedFile::path);
    if (entry == marked.end()) {
      marked.push_back({.path = path, .markers = 0});
      entry = std::prev(marked.end());
    }
    // Each reported line adds one, so a file with three leftover marker lines ends at 3, and no
    // entry stays at 0.
    entry->markers += 1;
  }
  return marked;
}

}  // namespace pelmor::git
