#pragma once
// What cherry-pick and revert share: starting, continuing and aborting a sequence that applies one
// commit to the current branch, and reading its outcome from the repository afterwards.

#include <expected>
#include <string_view>

#include "git/cli/sequencer_probes.h"
#include "git/git_error.h"
#include "git/records/operation_results.h"

namespace pelmor::git {

// The words that make one of the two sequences.
struct CommitSequence {
  std::string_view verb;               // git's subcommand, and the name in "No ... in progress"
  std::string_view title;              // the name at the start of a message
  std::string_view start_option;       // before the commit on start; empty for none
  std::string_view started_message;    // a clean start, "{}" standing for the commit as given
  bool SequencerState::* in_progress;  // the marker the sequence leaves while it is stopped
};

// Refused while a merge, rebase, cherry-pick or revert is in progress, or for a blank commit.
std::expected<CherryPickResult, GitError> start_commit_sequence(const CommitSequence& sequence,
                                                                std::string_view repo_path,
                                                                std::string_view commit_hash);
// Refused when the sequence is not in progress.
std::expected<CherryPickResult, GitError> continue_commit_sequence(const CommitSequence& sequence,
                                                                   std::string_view repo_path);
std::expected<OperationResult, GitError> abort_commit_sequence(const CommitSequence& sequence,
                                                               std::string_view repo_path);

}  // namespace pelmor::git
