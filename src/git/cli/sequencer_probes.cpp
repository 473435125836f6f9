/*
 * Finds out which multi-step operation a repository is in by asking git for its directory and then
 * looking at the state files there. The directory must come first, since the later probes build on
 * it. The unmerged paths come from a separate git diff.
 */
#include "sequencer_probes.h"

#include "git/git_runner.h"
#include "git/porcelain_output.h"
#include "git/rebase_state.h"
#include "git/sequence_todo.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// The error_code overload returns false on failure rather than throwing, so an unreadable entry
// counts as absent.
bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

}  // namespace

SequencerState read_sequencer_state(const fs::path& repository) {
  SequencerState state;
  auto directory = run_git(
      {.kind = GitRunKind::read, .arguments = {"rev-parse", "--absolute-git-dir"}, .working_directory = repository});
  if (!directory || directory->empty()) return state;
  const fs::path git_directory(*directory);
  state.git_directory = git_directory;
  state.merge = entry_exists(git_directory / "MERGE_HEAD");
  // One enum value feeds both flags, so rebase and am are not both true.
  const PatchSeries series = read_patch_series(git_directory);
  state.rebase = series == PatchSeries::rebase;
  state.am = series == PatchSeries::am;
  const SequenceState sequence = read_sequence_state(git_directory);
  state.cherry_pick = sequence.cherry_pick;
  state.revert = sequence.revert;
  return state;
}

// Each call runs git and probes everything again; a caller that needs several flags should read
// the state once.
bool is_merge_in_progress(const fs::path& repository) { return read_sequencer_state(repository).merge; }

bool is_rebase_in_progress(const fs::path& repository) { return read_sequencer_state(repository).rebase; }

std::vector<std::string> get_conflicted_files(const fs::path& repository) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"diff", "--name-only", "--diff-filter=U", "-z"},
                         .working_directory = repository,
                         .optional_locks = false});
  std::vector<std::string> paths;
  if (!output) return paths;
  for (std::string_view path : nul_records(*output)) {
    if (!path.empty()) paths.emplace_back(path);
  }
  return paths;
}

}  // namespace pelmor::git
