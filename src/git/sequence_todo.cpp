#include "sequence_todo.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "git/file_reads.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
  // With an error code, a failed check counts as absent instead of throwing.
  std::error_code ignored;
  return fs::exists(path, ignored);
}

}  // namespace

SequenceCommand read_sequence_todo(const fs::path& git_directory) {
  auto content = read_file_text(git_directory / "sequencer" / "todo");
  if (!content) return SequenceCommand::none;
  std::string_view text(*content);
  // For blank text the search gives npos, which min cuts to the size, leaving an empty view.
  text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
  // The command word (or a pick's one-letter form) must be followed by a blank, as git reads it.
  const std::size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) return SequenceCommand::none;
  const std::string_view word = text.substr(0, end);
  if (word == "pick" || word == "p") return SequenceCommand::pick;
  if (word == "revert") return SequenceCommand::revert;
  return SequenceCommand::none;
}

SequenceState read_sequence_state(const fs::path& git_directory) {
  SequenceState state{.cherry_pick = entry_exists(git_directory / "CHERRY_PICK_HEAD"),
                      .revert = entry_exists(git_directory / "REVERT_HEAD")};
  const SequenceCommand command = read_sequence_todo(git_directory);
  if (command == SequenceCommand::pick && !state.revert)
    state.cherry_pick = true;
  else if (command == SequenceCommand::revert && !state.cherry_pick)
    state.revert = true;
  return state;
}

}  // namespace pelmor::git
