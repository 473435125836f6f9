#pragma once
// A cherry-pick or revert of several commits keeps what is left to do in "sequencer/todo". Once
// the commit it stopped on is resolved and committed, CHERRY_PICK_HEAD and REVERT_HEAD are gone
// but the sequence is still under way: git's status reads the todo's first command for it.

#include <filesystem>

namespace pelmor::git {

enum class SequenceCommand { none, pick, revert };

// The first command of `git_directory`'s sequencer todo; none when there is no todo or its first
// line is neither a pick nor a revert.
SequenceCommand read_sequence_todo(const std::filesystem::path& git_directory);

// Whether a cherry-pick and a revert are under way, as git's status decides it: the head files
// first, the todo only for the operation whose head file the other one does not already claim.
struct SequenceState {
  bool cherry_pick = false;
  bool revert = false;
};
SequenceState read_sequence_state(const std::filesystem::path& git_directory);

}  // namespace pelmor::git
