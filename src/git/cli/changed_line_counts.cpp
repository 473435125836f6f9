#include "changed_line_counts.h"

#include <algorithm>
#include <span>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "support/read_threads.h"
#include "support/side_by_side.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

// `git add --intent-to-add` records the empty blob, which it has written.
constexpr std::string_view empty_blob = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";

// `update-index -z --index-info` records: "<mode> <id> <stage>\t<path>".
std::string index_info(std::span<const PorcelainV2Entry* const> entries) {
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

// The counts of `entries` from one index of those entries.
std::optional<LineCounts> count_on_own_index(const std::filesystem::path& repository,
                                             std::span<const PorcelainV2Entry* const> entries,
                                             const ReadPrograms& programs) {
  const auto folder = support::TemporaryFolder::create(support::temporary_directory(), "pelmor-line-counts-");
  if (!folder) return std::nullopt;
  const std::filesystem::path index = folder->path() / "index";
  // Writing this index starts no hook of the repository's either.
  if (!run_git({.kind = GitRunKind::read,
                .arguments = {"update-index", "-z", "--index-info"},
                .working_directory = repository,
                .index_file = index,
                .standard_input = index_info(entries),
                .authentication_hint = false,
                .shared_programs = programs})) {
    return std::nullopt;
  }
  // -z: paths exactly as they are, never quoted, so each count finds its file.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"diff-files", "--numstat", "--no-textconv", "-z"},
                         .working_directory = repository,
                         .optional_locks = false,
                         .index_file = index,
                         .authentication_hint = false,
                         .shared_programs = programs});
  if (!output) return std::nullopt;
  LineCounts counts;
  for (auto& entry : parse_numstat(*output)) {
    if (entry.renamed) continue;
    counts.insert_or_assign(std::move(entry.path), std::pair{entry.additions, entry.deletions});
  }
  // An entry without stat information whose cleaned content is the index's is no change to git;
  // on the full index, where its size told git it changed, it counts 0 and 0.
  for (const PorcelainV2Entry* entry : entries)
    counts.try_emplace(support::decode_utf8_lossy(entry->entry.path), 0u, 0u);
  return counts;
}

// Git reads and compares the changed files one after the other; a few runs share out many of them.
constexpr std::size_t entries_per_run = 150;
constexpr std::size_t most_runs = 8;

}  // namespace

std::optional<LineCounts> count_changed_lines(const std::filesystem::path& repository,
                                              const std::vector<const PorcelainV2Entry*>& entries,
                                              const ReadPrograms& programs) {
  if (!git_sees_temporary_files()) return std::nullopt;
  const std::size_t runs = support::parallel_read_threads(entries.size(), entries_per_run, most_runs);
  // Each run takes every runs-th entry: changes come in clusters (a folder rewritten, another
  // deleted), and runs of neighbouring paths took from 12 to 32 ms each on one status.
  std::vector<std::vector<const PorcelainV2Entry*>> parts(runs);
  for (std::size_t index = 0; index < entries.size(); ++index) parts[index % runs].push_back(entries[index]);
  std::vector<support::SideBySideRead<std::optional<LineCounts>>> pending;
  for (std::size_t run = 1; run < runs; ++run) {
    pending.push_back(support::read_side_by_side(
        [&repository, &part = parts[run], &programs] { return count_on_own_index(repository, part, programs); }));
  }
  auto counts = count_on_own_index(repository, parts.front(), programs);
  for (auto& part : pending) {
    auto more = part.get();
    if (!counts || !more) {
      counts.reset();
      continue;
    }
    counts->merge(std::move(*more));
  }
  return counts;
}

}  // namespace pelmor::git
