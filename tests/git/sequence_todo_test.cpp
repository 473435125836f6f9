#include "git/sequence_todo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

TEST(SequenceTodo, TheFirstCommandSaysWhichSequenceIsUnderWay) {
  struct Case {
    std::optional<std::string> todo;
    SequenceCommand command;
  };
  const std::vector<Case> cases = {
      {"pick 1234567 B\npick 89abcde C\n", SequenceCommand::pick},
      {"p 1234567 B\n", SequenceCommand::pick},
      {"\n \tpick\t1234567 B\n", SequenceCommand::pick},  // blanks and empty lines before it
      {"revert 1234567 B\n", SequenceCommand::revert},
      {"pick\n", SequenceCommand::none},  // a command word must be followed by a blank
      {"picked 1234567\n", SequenceCommand::none},
      {"drop 1234567\n", SequenceCommand::none},
      {"", SequenceCommand::none},
      {std::nullopt, SequenceCommand::none},
  };
  for (const auto& c : cases) {
    const ::pelmor::test::TemporaryFolder folder;
    if (c.todo) write(folder.path() / "sequencer" / "todo", *c.todo);
    EXPECT_EQ(read_sequence_todo(folder.path()), c.command) << c.todo.value_or("(none)");
  }
}

TEST(SequenceTodo, AHeadFileClaimsTheOperationBeforeTheTodo) {
  const ::pelmor::test::TemporaryFolder folder;
  write(folder.path() / "sequencer" / "todo", "revert 1234567 B\n");
  SequenceState state = read_sequence_state(folder.path());
  EXPECT_TRUE(state.revert);
  EXPECT_FALSE(state.cherry_pick);

  write(folder.path() / "CHERRY_PICK_HEAD", std::string(40, 'a') + "\n");
  state = read_sequence_state(folder.path());
  EXPECT_TRUE(state.cherry_pick);
  EXPECT_FALSE(state.revert);
}

}  // namespace
}  // namespace pelmor::git
