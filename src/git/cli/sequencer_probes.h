#pragma once
// Probes of the operation a repository is in the middle of (merge, rebase, cherry-pick, revert)
// and of its unmerged paths, for the status and for the operations that continue or abort those.
// None of them fails: whatever cannot be read counts as "nothing there".

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::git {

// The state files of a repository's own Git directory, asked of git, so that a linked worktree
// or a submodule checkout (whose ".git" is a file) reports its own state.
struct SequencerState {
  std::optional<std::filesystem::path> git_directory;  // absent when git cannot name it
  bool merge = false;                                  // MERGE_HEAD
  bool rebase = false;                                 // rebase-merge or rebase-apply, not an am session
  bool am = false;                                     // rebase-apply of `git am`
  bool cherry_pick = false;                            // CHERRY_PICK_HEAD, or a todo of picks
  bool revert = false;                                 // REVERT_HEAD, or a todo of reverts
};

SequencerState read_sequencer_state(const std::filesystem::path& repository);

bool is_merge_in_progress(const std::filesystem::path& repository);
bool is_rebase_in_progress(const std::filesystem::path& repository);

// The unmerged paths, each once, in git's order; empty when git fails.
std::vector<std::string> get_conflicted_files(const std::filesystem::path& repository);

}  // namespace pelmor::git
