/*
 * Reads the repository's sequencer state once and turns the first operation found into a refusal,
 * or lets the caller go on when there is none.
 */
#include "operation_guard.h"

#include <fmt/format.h>

#include "sequencer_probes.h"

namespace pelmor::git {

std::expected<void, GitError> ensure_no_active_branch_operation(const std::filesystem::path& repository,
                                                                std::string_view label) {
  const SequencerState state = read_sequencer_state(repository);
  // The order decides the name when several are set: a rebase with a cherry-pick under way is
  // reported as "a rebase".
  const char* operation = state.merge         ? "a merge"
                          : state.rebase      ? "a rebase"
                          : state.am          ? "an am session"
                          : state.cherry_pick ? "a cherry-pick"
                          : state.revert      ? "a revert"
                                              : nullptr;
  if (operation == nullptr) return {};
  return std::unexpected(invalid_input(fmt::format("Cannot {} while {} is in progress", label, operation)));
}

}  // namespace pelmor::git
