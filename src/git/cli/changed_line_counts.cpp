#include "changed_line_counts.h"

#include "git/git_program.h"
#include "git/git_runner.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"

namespace pelmor::git {

namespace {

// `git add --intent-to-add` records the empty blob, which it has written.
constexpr std::string_view empty_blob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";

// `update-index -z --index-info` records: "<mode> <id> <stage>\t<path>".
std::string index_info(const std::vector<const PorcelainV2Entry*>& entries) {
  std::string records;
  const auto add = [&records](std::string_view mode, std::string_view id, int stage, const std::string& path) {
    records.append(mode).append(" ").append(id).append(" ").append(std::to_string(stage));
    records.append("\t").append(path).push_back('\0');
  };
  for (const PorcelainV2Entry* entry : entries) {
    if (entry->intent_to_add) add("100644", empty_blob, 0, entry->entry.path);
    for (const auto& recorded : entry->index_entries)
      add(recorded.mode, recorded.id, recorded.stage, entry->entry.path);
  }
  return records;
}

}  // namespace

std::optional<LineCounts> count_changed_lines(const std::filesystem::path& repository,
                                              const std::vector<const PorcelainV2Entry*>& entries) {
  if (!git_sees_temporary_files()) return std::nullopt;
  const auto folder = support::TemporaryFolder::create(support::temporary_directory(), "pelmor-line-counts-");
  if (!folder) return std::nullopt;
  const std::filesystem::path index = folder->path() / "index";
  if (!run_git({.arguments = {"update-index", "-z", "--index-info"},
                .working_directory = repository,
                .index_file = index,
                .standard_input = index_info(entries),
                .authentication_hint = false})) {
    return std::nullopt;
  }
  // -z: paths exactly as they are, never quoted, so each count finds its file.
  auto output = run_git({.arguments = {"diff-files", "--numstat", "--no-textconv", "-z"},
                         .working_directory = repository,
                         .optional_locks = false,
                         .index_file = index,
                         .authentication_hint = false,
                         .repository_filters = false});
  if (!output) return std::nullopt;
  LineCounts counts;
  for (auto& entry : parse_numstat(*output)) {
    if (entry.renamed) continue;
    counts.insert_or_assign(std::move(entry.path), std::pair{entry.additions, entry.deletions});
  }
  // An entry without stat information whose cleaned content is the index's is no change to git;
  // on the full index, where its size told git it changed, it counts 0 and 0.
  for (const PorcelainV2Entry* entry : entries) counts.try_emplace(entry->entry.path, 0u, 0u);
  return counts;
}

}  // namespace pelmor::git
