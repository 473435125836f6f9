#include "filtered_files.h"

#include "changed_line_counts.h"
#include "git/git_program.h"

namespace pelmor::git::inprocess {

std::optional<std::map<std::string, std::string>> filtered_files_changes(const std::filesystem::path& base,
                                                                         const IndexFile& index,
                                                                         const std::vector<std::string>& paths) {
  // Git compares content where the stat information does not prove a file unchanged, and its line
  // counts name exactly the files whose cleaned content differs. They are read on an index of these
  // entries only, which git must be able to read.
  if (!git_sees_temporary_files()) return std::nullopt;
  auto counts = count_changed_lines(base, index, paths);
  if (!counts) return std::nullopt;
  std::map<std::string, std::string> changes;
  for (const auto& [path, lines] : *counts) changes.emplace(path, "modified");
  return changes;
}

}  // namespace pelmor::git::inprocess
