#include "filtered_files.h"

#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/porcelain_output.h"

namespace pelmor::git::inprocess {

std::optional<std::map<std::string, std::string>> filtered_files_changes(const std::filesystem::path& base,
                                                                         const std::vector<std::string>& paths) {
  // The paths travel in a file: a touched checkout may hold many.
  if (!git_sees_temporary_files()) return std::nullopt;
  auto output = run_git_with_pathspec_file(
      {.arguments = {"status", "--porcelain=v2", "-z", "--untracked-files=no", "--ignore-submodules=all"},
       .working_directory = base,
       .optional_locks = false,
       .output = GitOutputForm::bytes,
       .authentication_hint = false,
       .read = true},
      paths);
  if (!output) return std::nullopt;
  std::map<std::string, std::string> changes;
  for (auto& entry : parse_porcelain_v2_status(*output).entries) {
    const char column = entry.entry.work_tree;
    if (column == ' ' || column == '.') continue;
    changes.insert_or_assign(std::move(entry.entry.path), column == 'D' ? "deleted" : "modified");
  }
  return changes;
}

}  // namespace pelmor::git::inprocess
