/*
 * Drives the stash commands through the command harness against a real repository and compares
 * their JSON replies with what git then shows. The fixture commits one tracked file and an ignore
 * rule, so each test starts from a clean tree with one commit. Tests that depend on the backend
 * set its mode in the shared settings before calling, because the commands read it from there.
 * Refused requests come back as failed answers holding a text, while a pop that meets conflicts is
 * a successful answer that describes them.
 */
#include "commands/stash_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class StashCommands : public ::testing::Test {
 protected:
  StashCommands() {
    register_stash_commands(harness.registry);
    fixture.write_file(repo, "tracked.txt", "base\n");
    fixture.write_file(repo, ".gitignore", "*.log\n");
    fixture.commit_all(repo, "first");
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

TEST_F(StashCommands, EachCommandReachesItsOperationInItsOwnMode) {
  const std::string missing = (fixture.root() / "missing").string();
  const std::string refusal = json_quoted("Invalid input: Repository path does not exist: " + missing);
  // The in-process reader would answer the two reads with its own text for a missing repository.
  harness.app_state->settings()->set_backend_mode(settings::BackendMode::git_cli_only);
  const struct {
    std::string command;
    json request;
  } cases[] = {
      {"stash_list", {{"repoPath", missing}}},
      {"list_stash_untracked_paths", {{"repoPath", missing}}},
      {"stash", {{"repoPath", missing}, {"includeUntracked", false}, {"paths", json::array()}}},
      {"stash_apply", {{"repoPath", missing}, {"stashIndex", 0}}},
      {"stash_pop", {{"repoPath", missing}, {"stashIndex", 0}}},
      {"stash_drop", {{"repoPath", missing}, {"stashIndex", 0}}},
  };
  // The one refusal text for a missing repository is expected from all six commands, which shows
  // that each name is bound and passes its own request through.
  for (const auto& c : cases) {
    auto answer = harness.start(c.command, {{"request", c.request}});
    // The wait is bounded so that a command that never replies fails here instead of blocking in
    // get().
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto reply = answer.get();
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.json, refusal) << c.command;
  }
}

TEST_F(StashCommands, AStashOfChosenPathsIsListedAndPoppedBack) {
  fixture.write_file(repo, "tracked.txt", "changed\n");
  fixture.write_file(repo, "new.txt", "new\n");
  const std::string r = repo.string();
  EXPECT_EQ(harness.call("stash_list", {{"request", {{"repoPath", r}}}}).json, "[]");
  // Only new.txt is named, so the change to tracked.txt has to stay in the working tree; the diff
  // below checks that the stash did not take everything.
  const auto stashed = harness.call(
      "stash",
      {{"request", {{"repoPath", r}, {"message", "mine"}, {"includeUntracked", true}, {"paths", {"new.txt"}}}}});
  ASSERT_TRUE(stashed.ok) << stashed.json;
  EXPECT_EQ(json::parse(stashed.json).at("message"), "Stashed changes");
  EXPECT_FALSE(fs::exists(repo / "new.txt"));
  EXPECT_EQ(fixture.git(repo, {"diff", "--name-only"}), "tracked.txt\n");

  // The request is given as an array of its fields here, a form the command accepts as well as the
  // object with named keys.
  const auto listed = harness.call("stash_list", {{"request", {r}}});
  ASSERT_TRUE(listed.ok) << listed.json;
  const json entries = json::parse(listed.json);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("index"), 0);
  EXPECT_EQ(entries[0].at("message"), "mine");

  const auto popped = harness.call("stash_pop", {{"request", {{"repoPath", r}, {"stashIndex", 0}}}});
  ASSERT_TRUE(popped.ok) << popped.json;
  EXPECT_EQ(json::parse(popped.json).at("message"), "Popped stash@{0}");
  EXPECT_EQ(test::read_file_text(repo / "new.txt"), "new\n");

  // The pop removed the only entry, so index 3 does not exist and git itself refuses. Only the
  // start of the error is compared, up to the command that was run.
  const auto dropped = harness.call("stash_drop", {{"request", {{"repoPath", r}, {"stashIndex", 3}}}});
  EXPECT_FALSE(dropped.ok);
  EXPECT_NE(dropped.json.find("Git command failed: git stash drop stash@{3}"), std::string::npos) << dropped.json;
}

// The page reads the conflicts of a pop off the reply, in either backend, as it reads a merge's.
TEST_F(StashCommands, APopThatStopsOnConflictsAnswersTheConflictsInEitherBackend) {
  const std::string r = repo.string();
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const std::string name = mode == settings::BackendMode::default_mode ? "default" : "cli";
    SCOPED_TRACE(name);
    // The round's name goes into both texts so that they differ from what the previous round
    // committed. In the first round the base is "base", the stash holds "stashed default" and HEAD
    // moves to "committed default", so the same line changed on both sides and the pop must
    // conflict.
    fixture.write_file(repo, "tracked.txt", "stashed " + name + "\n");
    fixture.git(repo, {"stash", "push", "--quiet"});
    fixture.write_file(repo, "tracked.txt", "committed " + name + "\n");
    fixture.commit_all(repo, "moved on " + name);
    const auto popped = harness.call("stash_pop", {{"request", {{"repoPath", r}, {"stashIndex", 0}}}});
    // Stopping on conflicts is still an ok answer; the page learns of it from the success and
    // hasConflicts fields and not from an error.
    ASSERT_TRUE(popped.ok) << popped.json;
    const json reply = json::parse(popped.json);
    EXPECT_EQ(reply.at("hasConflicts"), true);
    EXPECT_EQ(reply.at("success"), false);
    EXPECT_EQ(reply.at("conflictedFiles"), json::array({"tracked.txt"}));
    // Git keeps the stash entry when a pop conflicts, so nothing is lost and the entry has to be
    // dropped by hand below.
    EXPECT_EQ(fixture.git(repo, {"stash", "list", "--format=%gd"}), "stash@{0}\n");
    // The reset clears the unmerged index, with which the next round's stash push would fail, and
    // the drop keeps the next round's list at a single entry.
    fixture.git(repo, {"reset", "--hard", "--quiet"});
    fixture.git(repo, {"stash", "drop", "--quiet"});
  }
}

TEST_F(StashCommands, TheUntrackedCandidatesLeaveOutIgnoredFilesAndNestedRepositories) {
  fixture.write_file(repo, "candidate.txt", "new\n");
  fixture.write_file(repo, "noise.log", "ignored\n");
  // The nested repository is untracked too, but it has its own .git folder, so its path must not
  // be offered for stashing.
  fixture.git(repo, {"init", "--quiet", "nested"});
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const auto answer = harness.call("list_stash_untracked_paths", {{"request", {{"repoPath", repo.string()}}}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"(["candidate.txt"])");
  }
}

}  // namespace
}  // namespace pelmor::commands
