#include "changed_line_counts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "library_handles.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// Files git reads from the index when the work tree lacks them: what they say about a path
// (binary, diff driver, submodule settings) must not change with the smaller index.
bool is_read_from_index(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name == ".gitattributes" || path == ".gitmodules";
}

git_index_time library_time(std::uint32_t seconds, std::uint32_t nanoseconds) {
  return {.seconds = static_cast<std::int32_t>(seconds), .nanoseconds = nanoseconds};
}

git_index_entry library_entry(const IndexEntry& entry) {
  const IndexStat stat = entry.stat();
  return {.ctime = library_time(stat.ctime_seconds, stat.ctime_nanoseconds),
          .mtime = library_time(stat.mtime_seconds, stat.mtime_nanoseconds),
          .dev = stat.device,
          .ino = stat.inode,
          .mode = entry.mode(),
          .uid = stat.uid,
          .gid = stat.gid,
          .file_size = stat.size,
          .id = entry.id(),
          .flags = static_cast<std::uint16_t>(entry.flags() & 0xF000),
          .flags_extended = entry.extended_flags(),
          .path = entry.path.data()};  // NOLINT(bugprone-suspicious-stringview-data-usage): a NUL follows it
}

// Copies the entries of `path` (its stage 0, or its stages of a conflict) into `subset`.
int copy_entries(git_index& subset, const IndexFile& index, std::string_view path) {
  const auto path_of = [](const IndexEntry& entry) -> std::string_view { return entry.path; };
  const auto [first, last] = std::ranges::equal_range(index.entries, path, std::less<>{}, path_of);
  if (first == last) return 0;
  if (first->stage() == 0) {
    const git_index_entry copy = library_entry(*first);
    return git_index_add(&subset, &copy);
  }
  std::optional<git_index_entry> stages[4];
  for (auto entry = first; entry != last; ++entry) stages[entry->stage()] = library_entry(*entry);
  const auto pointer = [](const std::optional<git_index_entry>& entry) { return entry ? &*entry : nullptr; };
  return git_index_conflict_add(&subset, pointer(stages[1]), pointer(stages[2]), pointer(stages[3]));
}

// Git trusts an entry's stat information only when the entry is older than the index file, so
// the smaller index takes the full one's time.
bool take_time_of(const fs::path& subset, const IndexFile& original) {
  const struct timespec times[2] = {original.written, original.written};
  return ::utimensat(AT_FDCWD, subset.c_str(), times, 0) == 0;
}

}  // namespace

std::optional<LineCounts> count_changed_lines(const fs::path& base, const IndexFile& index,
                                              const std::vector<std::string>& paths) {
  // A private folder for the index, removed with it.
  const auto folder = support::TemporaryFolder::create(support::temporary_directory(), "pelmor-line-counts-");
  if (!folder) return std::nullopt;
  const fs::path file = folder->path() / "index";
  git_index* opened = nullptr;
  if (git_index_open(&opened, file.c_str()) < 0) return std::nullopt;
  const IndexPtr subset(opened);
  for (const auto& path : paths) {
    if (copy_entries(*subset, index, path.c_str()) < 0) return std::nullopt;
  }
  for (const auto& entry : index.entries) {
    if (entry.stage() > 1 || !is_read_from_index(entry.path)) continue;
    if (copy_entries(*subset, index, entry.path) < 0) return std::nullopt;
  }
  if (git_index_write(subset.get()) < 0 || !take_time_of(file, index)) return std::nullopt;

  // -z: paths exactly as they are, never quoted, so each count finds its file.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"diff-files", "--numstat", "--no-textconv", "-z"},
                         .working_directory = base,
                         .index_file = file,
                         .output = GitOutputForm::trimmed_text,
                         .authentication_hint = false});
  if (!output) return std::nullopt;
  LineCounts counts;
  for (auto& entry : parse_numstat(*output)) {
    if (entry.renamed) continue;
    counts.insert_or_assign(std::move(entry.path), std::pair{entry.additions, entry.deletions});
  }
  return counts;
}

}  // namespace pelmor::git::inprocess
