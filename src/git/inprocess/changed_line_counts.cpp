#include "changed_line_counts.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "git/cli/git_runner.h"
#include "git/cli/porcelain_output.h"
#include "library_handles.h"
#include "support/temporary_directory.h"

namespace pelmor::git::inprocess {

namespace fs = std::filesystem;

namespace {

// A private folder for the index, removed with all it holds when this object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (support::temporary_directory() / "pelmor-line-counts-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Files git reads from the index when the work tree lacks them: what they say about a path
// (binary, diff driver, submodule settings) must not change with the smaller index.
bool is_read_from_index(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name == ".gitattributes" || path == ".gitmodules";
}

// Copies the entries of `path` (its stage 0, or its stages of a conflict) into `subset`.
int copy_entries(git_index& subset, git_index& index, const char* path) {
  if (const git_index_entry* entry = git_index_get_bypath(&index, path, 0)) return git_index_add(&subset, entry);
  const git_index_entry* ancestor = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  if (git_index_conflict_get(&ancestor, &ours, &theirs, &index, path) < 0) return 0;
  return git_index_conflict_add(&subset, ancestor, ours, theirs);
}

// Git trusts an entry's stat information only when the entry is older than the index file, so
// the smaller index takes the full one's time.
bool take_time_of(const fs::path& subset, const char* original) {
  struct stat status {};
  if (original == nullptr || ::stat(original, &status) != 0) return false;
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  return ::utimensat(AT_FDCWD, subset.c_str(), times, 0) == 0;
}

}  // namespace

bool git_sees_temporary_files() { return std::getenv("FLATPAK_ID") == nullptr; }

std::optional<LineCounts> count_changed_lines(const fs::path& base, git_index& index,
                                              const std::vector<std::string>& paths) {
  const TemporaryFolder folder;
  if (folder.path().empty()) return std::nullopt;
  const fs::path file = folder.path() / "index";
  git_index* opened = nullptr;
  if (git_index_open(&opened, file.c_str()) < 0) return std::nullopt;
  const IndexPtr subset(opened);
  for (const auto& path : paths) {
    if (copy_entries(*subset, index, path.c_str()) < 0) return std::nullopt;
  }
  const std::size_t count = git_index_entrycount(&index);
  for (std::size_t position = 0; position < count; ++position) {
    const git_index_entry* entry = git_index_get_byindex(&index, position);
    if (entry == nullptr || !is_read_from_index(entry->path)) continue;
    if (copy_entries(*subset, index, entry->path) < 0) return std::nullopt;
  }
  if (git_index_write(subset.get()) < 0 || !take_time_of(file, git_index_path(&index))) return std::nullopt;

  // -z: paths exactly as they are, never quoted, so each count finds its file.
  auto output = run_git_with_index(base, file, {"diff-files", "--numstat", "-z"});
  if (!output) return std::nullopt;
  LineCounts counts;
  for (auto& entry : parse_numstat(*output)) {
    if (entry.renamed) continue;
    counts.insert_or_assign(std::move(entry.path), std::pair{entry.additions, entry.deletions});
  }
  return counts;
}

}  // namespace pelmor::git::inprocess
