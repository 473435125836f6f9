#include "staged_rename.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "git/text_trim.h"
#include "git/work_tree_paths.h"
#include "support/ascii_characters.h"

namespace pelmor::git {

bool is_added_in_index(const std::filesystem::path& repository, std::string_view path) {
  auto output =
      run_git({.kind = GitRunKind::read,
               .arguments = literal_path_run({"diff", "--cached", "--name-status", "--no-renames", "-z"}, path),
               .working_directory = repository,
               .output = GitOutputForm::bytes});
  if (!output) return false;
  // Records come in pairs: the status letter, then the path.
  const auto records = nul_records(*output);
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    if (records[i].starts_with('A') && records[i + 1] == path) return true;
  }
  return false;
}

std::optional<std::string> staged_rename_source(const std::filesystem::path& repository, std::string_view path) {
  // The cheap question first: only a path the index adds can be the new side of a rename.
  if (!is_added_in_index(repository, path)) return std::nullopt;
  // The status lists no renames where status.renames (else diff.renames) turns them off; the diff
  // then shows the new file as the status lists it.
  for (const char* key : {"status.renames", "diff.renames"}) {
    auto setting =
        run_git({.kind = GitRunKind::read, .arguments = {"config", "--get", key}, .working_directory = repository});
    if (!setting) continue;
    const std::string value = support::ascii_lowered(trim(*setting));
    if (value == "false" || value == "no" || value == "off" || value == "0") return std::nullopt;
    break;
  }
  // The whole index, since the source lies outside any pathspec of the new path.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"diff", "--cached", "--name-status", "-M", "--diff-filter=R", "-z"},
                         .working_directory = repository,
                         .output = GitOutputForm::bytes});
  if (!output) return std::nullopt;
  // Records come in threes: "R<score>", the old path, the new path; as bytes, so that an old name
  // that is not UTF-8 names the file git knows.
  const auto records = nul_records(*output);
  for (std::size_t i = 0; i + 2 < records.size(); i += 3) {
    if (records[i].starts_with('R') && records[i + 2] == path) return std::string(records[i + 1]);
  }
  return std::nullopt;
}

}  // namespace pelmor::git
