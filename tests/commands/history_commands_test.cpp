/*
 * Drives the history commands (merges, rebases, conflict handling, the log) through a command
 * harness and judges them by their JSON replies, by the repository they leave behind and, once git
 * is swapped for a logging one, by the command lines git received. A test builds its payload with
 * request(), hands it to harness.call and parses answer.json, which carries the error text when
 * answer.ok is false. use_logging_git has to come before the calls that git_calls is to report.
 */
#include "commands/history_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

// Members are built in the order they are declared: environment, repository and harness need the
// fixture, so it must stay first. The constructor body runs after them all, so it can already
// register commands and commit "base", the one commit a test starts from.
class HistoryCommands : public ::testing::Test {
 protected:
  HistoryCommands() {
    register_history_commands(harness.registry);
    fixture.write_file(repo, "a.txt", "base\n");
    fixture.commit_all(repo, "base");
  }

  // Taken by value, so the caller's object stays as it was. An empty {} arrives as JSON null,
  // which becomes an object at its first key: request({}) yields just the repoPath.
  json request(json fields) const {
    fields["repoPath"] = repo.string();
    return fields;
  }
  // topic and main change a.txt each their own way; main checked out.
  void diverge() {
    // The branch must be cut before main gets its second commit. Both sides then rewrite the one
    // line of a.txt from the same "base", so a merge or rebase between them stops there.
    fixture.git(repo, {"checkout", "--quiet", "-b", "topic"});
    fixture.write_file(repo, "a.txt", "topic\n");
    fixture.commit_all(repo, "topic change");
    fixture.git(repo, {"checkout", "--quiet", "main"});
    fixture.write_file(repo, "a.txt", "main\n");
    fixture.commit_all(repo, "main change");
  }
  json history(json fields) {
    const auto answer = harness.call("get_commit_history", {{"request", request(std::move(fields))}});
    EXPECT_TRUE(answer.ok) << answer.json;
    return json::parse(answer.json);
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

// Three synchronous and thirteen asynchronous names make the sixteen. A command registered but
// absent from both lists goes unnoticed, so a new one must be added here by hand.
TEST_F(HistoryCommands, TheSixteenAreBoundResetAndTheConflictSidesOnTheMainThread) {
  const std::vector<std::string> synchronous = {"reset", "conflict_accept_ours", "conflict_accept_theirs"};
  const std::vector<std::string> asynchronous = {
      "merge_branch",      "merge_abort",          "rebase_start",      "rebase_continue",     "rebase_abort",
      "cherry_pick_start", "cherry_pick_continue", "cherry_pick_abort", "revert_commit_start", "revert_continue",
      "revert_abort",      "open_merge_tool",      "get_commit_history"};
  for (const auto& [names, mode] :
       {std::pair{synchronous, CommandMode::synchronous}, std::pair{asynchronous, CommandMode::asynchronous}}) {
    for (const auto& name : names) {
      const Command* bound = harness.registry.find(name);
      ASSERT_NE(bound, nullptr) << name;
      EXPECT_EQ(bound->mode, mode) << name;
    }
  }
}

TEST_F(HistoryCommands, MissingArgumentsAndABadModeFailInDecodingAndStartNoGit) {
  harness.use_logging_git();
  const auto missing = [](std::string command, std::string key) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
           key;
  };
  const json merge = request({{"branchName", "topic"}});
  // A payload has one fault at a time, so the expected text can name it: the first has a channel
  // but no skipHooks, the second skipHooks but no channel.
  const struct {
    std::string command;
    json payload;
    std::string text;
  } cases[] = {
      {"merge_branch", {{"request", merge}, {"onProgress", "__CHANNEL__:1"}}, missing("merge_branch", "skipHooks")},
      {"merge_branch", {{"request", merge}, {"skipHooks", false}}, missing("merge_branch", "onProgress")},
      {"rebase_start", {{"request", request({{"onto", "main"}})}}, missing("rebase_start", "onProgress")},
      {"rebase_continue", {{"request", request({})}, {"skipHooks", true}}, missing("rebase_continue", "onProgress")},
      {"reset",
       {{"request", request({{"target", "HEAD"}, {"mode", "keep"}})}},
       "invalid args `request` for command `reset`: unknown variant `keep`, expected one of `soft`, `mixed`, `hard`"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.json, json_quoted(c.text)) << c.payload;
  }
  // Checked after the loop, so it covers all five calls. Channel 1 was offered by the first
  // payload, and its refusal must not have sent anything there.
  EXPECT_EQ(harness.git_calls(), "");
  EXPECT_TRUE(harness.frames(1).empty());
}

// Stopping on conflicts counts as a completed command: answer.ok is true and status "completed",
// while result.success is false.
TEST_F(HistoryCommands, AMergeOnConflictsCompletesAndBothHookCommandsFinishWhenThePageHasGone) {
  diverge();
  harness.close_channels_after_first_record();
  const auto merged = harness.call(
      "merge_branch",
      {{"request", request({{"branchName", "topic"}})}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:1"}});
  ASSERT_TRUE(merged.ok) << merged.json;
  const auto reply = json::parse(merged.json);
  EXPECT_EQ(reply.at("status"), "completed");
  EXPECT_EQ(reply.at("result").at("success"), false);
  EXPECT_EQ(reply.at("result").at("hasConflicts"), true);
  EXPECT_EQ(reply.at("result").at("conflictedFiles"), json::array({"a.txt"}));
  // The channel closes after one record, so there can be none or one, and the command still has to
  // finish and reply.
  EXPECT_LE(harness.frames(1).size(), 1u);

  const auto aborted = harness.call("merge_abort", {{"request", request({})}});
  EXPECT_EQ(json::parse(aborted.json).at("message"), "Merge aborted");
  // The merge has to be aborted first, since git refuses to switch branches with unmerged files.
  // Rebasing topic onto main then replays "topic change" over "main change" and stops on a.txt
  // again.
  fixture.git(repo, {"checkout", "--quiet", "topic"});
  const auto rebased =
      harness.call("rebase_start", {{"request", request({{"onto", "main"}})}, {"onProgress", "__CHANNEL__:2"}});
  ASSERT_TRUE(rebased.ok) << rebased.json;
  EXPECT_EQ(json::parse(rebased.json).at("result").at("rebaseInProgress"), true);
  EXPECT_LE(harness.frames(2).size(), 1u);
  EXPECT_EQ(json::parse(harness.call("rebase_abort", {{"request", request({})}}).json).at("message"), "Rebase aborted");
}

TEST_F(HistoryCommands, TheDateSettingDecidesWhateverThePageAsks) {
  // --date sets the author date and leaves the committer date alone, so the year 2001 tells which
  // of the two a page shows.
  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", "dated", "--date=2001-02-03T04:05:06+00:00"});
  const auto author_dated = [](const json& page) {
    return page.at(0).at("date").get<std::string>().starts_with("2001-02-03");
  };
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->git->set_backend_mode(mode);
    harness.app_state->git->set_commit_date_mode(settings::CommitDateMode::author_date);
    // The page asks for the opposite of the setting, so a reply that followed the request would
    // fail.
    EXPECT_TRUE(author_dated(history({{"commitDateMode", "CommitterDate"}})));
    harness.app_state->git->set_commit_date_mode(settings::CommitDateMode::committer_date);
    EXPECT_FALSE(author_dated(history({})));
    EXPECT_FALSE(author_dated(history({{"commitDateMode", "AuthorDate"}})));
  }
}

TEST_F(HistoryCommands, PagesAreBoundedAndOrderOrScopeAlwaysReachGit) {
  fixture.commit_all(repo, "second");
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->git->set_backend_mode(mode);
    EXPECT_EQ(history({{"limit", 0}}).size(), 1u);
    EXPECT_EQ(history({}).size(), 2u);
  }
  harness.use_logging_git();
  harness.app_state->git->set_backend_mode(settings::BackendMode::git_cli_only);
  // No limit becomes 100, 0 is raised to 1 and 10000 is cut to 5000.
  for (const json& limit : {json(), json(0), json(10000)}) {
    json fields = json::object();
    if (!limit.is_null()) fields["limit"] = limit;
    history(fields);
  }
  const std::string calls = harness.git_calls();
  // The space after the number matters: without it "-n 1" would also match "-n 100".
  for (const auto* bound : {"log --abbrev=7 -n 100 ", "log --abbrev=7 -n 1 ", "log --abbrev=7 -n 5000 "})
    EXPECT_NE(calls.find(bound), std::string::npos) << bound << calls;

  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->git->set_backend_mode(mode);
    // The log is dropped before each request, so a match cannot come from an earlier call.
    fs::remove(harness.git_log());
    history({{"topoOrder", true}});
    EXPECT_NE(harness.git_calls().find(" --topo-order"), std::string::npos) << harness.git_calls();
    fs::remove(harness.git_log());
    history({{"scope", "allRefs"}});
    // The scope alone brings --topo-order with it; the request does not ask for it.
    EXPECT_NE(harness.git_calls().find(" --topo-order --ignore-missing --branches --tags --remotes HEAD"),
              std::string::npos)
        << harness.git_calls();
  }
}

TEST_F(HistoryCommands, AnEmptyRepositoryHasAnEmptyPage) {
  const fs::path empty = fixture.init_repository("empty");
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->git->set_backend_mode(mode);
    // Built by hand, because request() would put the fixture's own repository in repoPath.
    const auto answer = harness.call("get_commit_history", {{"request", {{"repoPath", empty.string()}}}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "[]");
  }
}

TEST_F(HistoryCommands, ConflictedFilesAreSettledThroughTheCommands) {
  diverge();
  harness.use_logging_git();
  const auto blank = harness.call("conflict_accept_ours", {{"request", request({{"filePath", " "}})}});
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.json, json_quoted("Invalid input: File path is required"));
  EXPECT_EQ(harness.git_calls(), "");

  // The merge stops on the conflict and git exits non-zero, so its result is not looked at.
  fixture.run_git(repo, {"merge", "topic"});
  fixture.git(repo, {"config", "--global", "merge.tool", "fake"});
  // The fake tool takes the incoming side, topic, as the merged file, hence "topic\n" below. With
  // trustExitCode git accepts the exit status of cp as the verdict and marks the file resolved.
  fixture.git(repo, {"config", "--global", "mergetool.fake.cmd", "cp \"$REMOTE\" \"$MERGED\""});
  fixture.git(repo, {"config", "--global", "mergetool.fake.trustExitCode", "true"});
  const auto opened = harness.call("open_merge_tool", {{"request", request({{"filePath", "a.txt"}})}});
  ASSERT_TRUE(opened.ok) << opened.json;
  EXPECT_EQ(json::parse(opened.json).at("message"), "Opened merge tool for a.txt");
  EXPECT_EQ(test::read_file_text(repo / "a.txt"), "topic\n");
  EXPECT_EQ(fixture.git(repo, {"diff", "--name-only", "--diff-filter=U"}), "");
}

}  // namespace
}  // namespace pelmor::commands
