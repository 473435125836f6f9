/*
 * Takes a real merge conflict through the conflict commands. A blank path is tried first and must
 * be refused before git starts. Then a merge tool set up in git's global configuration settles the
 * file through the command, and both the file and git's index are checked.
 */
#include "commands/conflict_commands.h"

#include <gtest/gtest.h>

#include "repository_history_fixture.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;
using test::json_quoted;

class ConflictCommands : public test::RepositoryHistoryTest {
 protected:
  ConflictCommands() { register_conflict_commands(harness.registry); }
};

TEST_F(ConflictCommands, ConflictedFilesAreSettledThroughTheCommands) {
  diverge();
  harness.use_logging_git();
  const auto blank = harness.call("conflict_accept_ours", {{"request", request({{"filePath", " "}})}});
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.json, json_quoted("Invalid input: File path is required"));
  EXPECT_EQ(harness.git_calls(), "");

  // This merge is meant to stop on the conflict, which git reports with a failing exit status, so
  // the result is left unchecked.
  fixture.run_git(repo, {"merge", "topic"});
  fixture.git(repo, {"config", "--global", "merge.tool", "fake"});
  fixture.git(repo, {"config", "--global", "mergetool.fake.cmd", "cp \"$REMOTE\" \"$MERGED\""});
  fixture.git(repo, {"config", "--global", "mergetool.fake.trustExitCode", "true"});
  const auto opened = harness.call("open_merge_tool", {{"request", request({{"filePath", "a.txt"}})}});
  ASSERT_TRUE(opened.ok) << opened.json;
  EXPECT_EQ(json::parse(opened.json).at("message"), "Opened merge tool for a.txt");
  EXPECT_EQ(test::read_file_text(repo / "a.txt"), "topic\n");
  // The `U` filter lists unmerged paths, so empty output means the conflict is gone from the index
  // and not just from the file.
  EXPECT_EQ(fixture.git(repo, {"diff", "--name-only", "--diff-filter=U"}), "");
}

}  // namespace
}  // namespace pelmor::commands
