/*
 * Checks the patch commands from payload to reply against a repository with one commit. One test
 * sends requests that are refused, so that the error text shows each command name reaching its
 * operation. The other carries one change through export, check and import, then a blocked import
 * and an export of the working copy; its steps build on each other, as each leaves the file the
 * next one needs.
 */
#include "commands/patch_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "command_harness.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class PatchCommands : public ::testing::Test {
 protected:
  PatchCommands() {
    register_patch_commands(harness.registry);
    fixture.write_file(repo, "a.txt", "base\n");
    // Kept so that a test can go back to the state before its own commit.
    base = fixture.commit_all(repo, "first");
  }

  // Members are built from top to bottom, and environment, repo, harness and patch all take the
  // fixture, so it must stay first.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
  std::string base;
  fs::path patch = fixture.root() / "change.patch";
};

TEST_F(PatchCommands, EachCommandReachesItsOperationOnTheMainThread) {
  const std::string r = repo.string();
  const std::string empty_path = json_quoted("Invalid input: Patch path cannot be empty");
  // A path of one space counts as empty. The last case has a usable path but no commitHashes, so
  // its refusal is about the commits.
  const struct {
    std::string command;
    json request;
    std::string reply;
  } cases[] = {
      {"check_patch_file", {{"repoPath", r}, {"patchPath", " "}, {"threeWay", false}}, empty_path},
      {"import_patch_file", {{"repoPath", r}, {"patchPath", " "}}, empty_path},
      {"export_patch_file", {{"repoPath", r}, {"patchPath", " "}, {"scope", "all"}}, empty_path},
      {"export_commit_patch_file",
       {{"repoPath", r}, {"patchPath", patch.string()}},
       json_quoted("Invalid input: PELMOR_ERROR_PATCH_EXPORT_NO_COMMITS_SELECTED")},
  };
  for (const auto& c : cases) {
    auto answer = harness.start(c.command, {{"request", c.request}});
    // A bounded wait: an answer that never comes fails the test here instead of blocking in get().
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.command;
    const auto reply = answer.get();
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.json, c.reply) << c.command;
  }
}

TEST_F(PatchCommands, APatchWrittenFromACommitIsCheckedAndImported) {
  const std::string r = repo.string();
  fixture.write_file(repo, "a.txt", "changed\n");
  const std::string change = fixture.commit_all(repo, "change");
  // Takes the change out of the branch and the working tree, so that the import has something to
  // do; the commit can still be exported by its hash.
  fixture.git(repo, {"reset", "--quiet", "--hard", base});

  const auto exported =
      harness.call("export_commit_patch_file",
                   {{"request", {{"repoPath", r}, {"patchPath", patch.string()}, {"commitHashes", {change}}}}});
  ASSERT_TRUE(exported.ok) << exported.json;
  EXPECT_EQ(json::parse(exported.json).at("message"), "PELMOR_PATCH_EXPORT_WRITTEN");

  const json request = {{"repoPath", r}, {"patchPath", patch.string()}, {"threeWay", true}};
  const auto checked = harness.call("check_patch_file", {{"request", request}});
  ASSERT_TRUE(checked.ok) << checked.json;
  EXPECT_EQ(json::parse(checked.json).at("message"), "Patch file can be applied to " + r);
  const auto imported = harness.call("import_patch_file", {{"request", request}});
  ASSERT_TRUE(imported.ok) << imported.json;
  EXPECT_EQ(json::parse(imported.json).at("message"), "PELMOR_PATCH_IMPORT_APPLIED");
  EXPECT_EQ(test::read_file_text(repo / "a.txt"), "changed\n");

  // An uncommitted edit of the file the patch touches is what blocks the three-way import.
  fixture.write_file(repo, "a.txt", "local\n");
  const auto blocked = harness.call("import_patch_file", {{"request", request}});
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.json, json_quoted("Invalid input: PELMOR_ERROR_PATCH_IMPORT_THREE_WAY_BLOCKED"));

  // A relative patchPath is taken from the repository, which is where the file is read below.
  const auto working_copy =
      harness.call("export_patch_file", {{"request",
                                          {{"repoPath", r},
                                           {"patchPath", "mine.patch"},
                                           {"scope", "selected"},
                                           {"files", {{{"path", "a.txt"}, {"staged", false}}}}}}});
  ASSERT_TRUE(working_copy.ok) << working_copy.json;
  EXPECT_NE(test::read_file_text(repo / "mine.patch").find("+local"), std::string::npos);
}

}  // namespace
}  // namespace pelmor::commands
