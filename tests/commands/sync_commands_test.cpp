/*
 * Exercises fetch, pull, push and the analysis of a pull on a repository with a remote, through
 * the commands as the page calls them. The fixture is itself a sync scene, so a test can move the
 * local or the remote history and then look at the reply and at the progress records sent on a
 * numbered channel. Results the page can act on, such as a push turned away by a hook or by the
 * remote, are ok answers with a status, while bad requests are failed answers holding a text. The
 * last test replays one series of calls under both backend settings and compares the texts.
 */
#include "commands/sync_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"
#include "sync_test_support.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;
using test::json_quoted;
using test::SyncScene;

// The scene is a base class, so its repository exists before the harness member that is built from
// its fixture, and the whole test can be passed where a scene is expected.
class SyncCommands : public ::testing::Test, public test::SyncScene {
 protected:
  SyncCommands() { register_sync_commands(harness.registry); }

  json request(json fields = json::object()) const {
    // The path is set last, so it replaces a repoPath among the given fields.
    fields["repoPath"] = r();
    return fields;
  }
  // The records sent on channel `id`, as JSON.
  std::vector<json> records(std::uint64_t id) {
    std::vector<json> parsed;
    for (const auto& frame : harness.frames(id)) parsed.push_back(json::parse(frame));
    return parsed;
  }

  test::CommandHarness harness{fixture};
};

TEST_F(SyncCommands, TheAnalysisRunsOnTheMainThreadAndTheOthersOnThePool) {
  const struct {
    std::string name;
    CommandMode mode;
  } commands[] = {
      {"fetch_remote", CommandMode::asynchronous}, {"analyze_pull", CommandMode::synchronous},
      {"pull_changes", CommandMode::asynchronous}, {"pull_with_strategy", CommandMode::asynchronous},
      {"pull_branch", CommandMode::asynchronous},  {"push_changes", CommandMode::asynchronous},
  };
  for (const auto& c : commands) {
    const Command* bound = harness.registry.find(c.name);
    ASSERT_NE(bound, nullptr) << c.name;
    EXPECT_EQ(bound->mode, c.mode) << c.name;
  }
}

TEST_F(SyncCommands, SkipHooksMustBeSentAndNothingRunsWithoutIt) {
  // The logging git records each call, so an empty log at the end shows that the requests were
  // refused before any git process started.
  harness.use_logging_git();
  const auto missing = [](const std::string& command) {
    return "invalid args `skipHooks` for command `" + command + "`: command " + command +
           " missing required key skipHooks";
  };
  const struct {
    std::string command;
    json request;
  } cases[] = {
      {"push_changes", request()},
      {"pull_changes", request()},
      {"pull_with_strategy", request({{"strategy", "merge"}})},
  };
  // The channel is supplied, so skipHooks is the only thing missing, and the error has to name it.
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, {{"request", c.request}, {"onProgress", "__CHANNEL__:1"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted(missing(c.command)));
  }
  EXPECT_EQ(harness.git_calls(), "");
  EXPECT_TRUE(harness.frames(1).empty());
}

TEST_F(SyncCommands, HookRecordsReachThePageBeforeTheReply) {
  commit_locally(1);
  hook("pre-push", "echo no pushing today\nexit 1");
  const auto refused =
      harness.call("push_changes", {{"request", request()}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:1"}});
  // A refusal by the hook is an ok answer, which lets the page offer to push again without hooks.
  ASSERT_TRUE(refused.ok) << refused.json;
  const json reply = json::parse(refused.json);
  EXPECT_EQ(reply.at("status"), "hookRejected");
  EXPECT_EQ(reply.at("hookName"), "pre-push");
  EXPECT_EQ(reply.at("exitStatus"), 1);
  EXPECT_EQ(reply.at("bypassSupported"), true);
  // Only the start is compared, because more output may follow the hook's own line.
  EXPECT_TRUE(reply.at("output").get<std::string>().starts_with("no pushing today\n")) << reply;
  const std::vector<json> sent = records(1);
  // The frames that came before the reply are as many as all frames sent, so none arrived after
  // it.
  ASSERT_EQ(refused.frames_before.size(), sent.size());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), json({{"event", "hookStarted"}, {"hookName", "pre-push"}}));
  EXPECT_EQ(sent.back(), json({{"event", "hookFinished"}, {"hookName", "pre-push"}, {"exitStatus", 1}}));

  const auto skipped =
      harness.call("push_changes", {{"request", request()}, {"skipHooks", true}, {"onProgress", "__CHANNEL__:2"}});
  ASSERT_TRUE(skipped.ok) << skipped.json;
  EXPECT_EQ(json::parse(skipped.json).at("result").at("message"), "Pushed changes");
  // With hooks skipped there must be no hookStarted or hookFinished record; plain output is
  // allowed, and so is no record at all.
  for (const json& record : records(2)) EXPECT_EQ(record.at("event"), "output") << record;
}

TEST_F(SyncCommands, OutcomesThatAreRepliesAndRefusalsThatAreTexts) {
  // The remote gains a commit that the local branch lacks while the local branch gains one of its
  // own, so the push cannot be a fast-forward.
  test::push_as_other_user(fixture, remote, "theirs.txt", "x\n");
  commit_locally(1);
  const auto rejected =
      harness.call("push_changes", {{"request", request()}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:1"}});
  ASSERT_TRUE(rejected.ok) << rejected.json;
  const json push = json::parse(rejected.json);
  // The push ran to its end, so the status is "completed" even though the remote turned it down;
  // the failure is told inside the result.
  EXPECT_EQ(push.at("status"), "completed");
  EXPECT_EQ(push.at("result").at("success"), false);
  EXPECT_EQ(push.at("result").at("rejection").at("kind"), "non-fast-forward");
  EXPECT_EQ(push.at("result").at("interpretedError").at("category"), "non-fast-forward");

  // After the fetch the branch is known to be one ahead and one behind, and such a branch cannot
  // be fast-forwarded. The refusal comes before any progress record.
  git({"fetch", "--quiet", "origin"});
  const auto refused = harness.call(
      "pull_with_strategy",
      {{"request", request({{"strategy", "ff-only"}})}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:2"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json,
            json_quoted("Invalid input: Fast-forward pull is only available when the branch is behind its upstream."));
  EXPECT_TRUE(harness.frames(2).empty());

  // A name made only of spaces counts as empty.
  const auto blank = harness.call("fetch_remote", {{"request", request({{"remote", "   "}})}});
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.json, json_quoted("Invalid input: Remote name cannot be empty"));
  const auto current = harness.call("pull_branch", {{"request", request({{"branchName", "main"}})}});
  EXPECT_FALSE(current.ok);
  EXPECT_EQ(current.json, json_quoted("Invalid input: PELMOR_BRANCH_CHECKED_OUT"));
}

TEST_F(SyncCommands, EveryCommandAnswersAlikeUnderEitherBackendSetting) {
  // The same calls on the same history under each setting, the second in a scene of its own.
  const auto answers = [this](SyncScene& scene) {
    // The side branch is made before the upstream commit, so it falls one behind once the fetch
    // has run and pull_branch has something to update.
    scene.git({"branch", "--track", "side", "origin/main"});
    scene.commit_upstream(1, false);
    const json path = scene.r();
    // The order carries the state from call to call: the fetch makes the remote commit visible to
    // the second analysis, pull_changes brings main level with its upstream, and so the push has
    // nothing new and the final rebase pull is refused.
    const std::vector<std::pair<std::string, json>> calls = {
        {"analyze_pull", {{"request", {{"repoPath", path}}}}},
        {"fetch_remote", {{"request", {{"repoPath", path}, {"remote", "origin"}}}}},
        {"analyze_pull", {{"request", {{"repoPath", path}}}}},
        {"pull_branch", {{"request", {{"repoPath", path}, {"branchName", "side"}}}}},
        {"pull_changes", {{"request", {{"repoPath", path}}}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:1"}}},
        {"push_changes", {{"request", {{"repoPath", path}}}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:2"}}},
        {"pull_with_strategy",
         {{"request", {{"repoPath", path}, {"strategy", "rebase"}}},
          {"skipHooks", false},
          {"onProgress", "__CHANNEL__:3"}}},
    };
    std::vector<std::string> answered;
    for (const auto& [command, payload] : calls) {
      const auto answer = harness.call(command, payload);
      std::string text = answer.json;
      const std::string root = scene.fixture.root().string();
      // Each scene lives in its own folder, so the path is replaced before the texts are compared.
      // The loop ends because the replacement does not contain the path it stands for.
      for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<root>");
      answered.push_back((answer.ok ? "ok " : "failed ") + command + " " + text);
    }
    return answered;
  };
  harness.app_state->settings()->set_backend_mode(settings::BackendMode::default_mode);
  const std::vector<std::string> in_process = answers(*this);
  harness.app_state->settings()->set_backend_mode(settings::BackendMode::git_cli_only);
  SyncScene other;
  EXPECT_EQ(answers(other), in_process);
  // Stops the test before the indexing below if a call is missing; the indexes follow the order of
  // the table, so 2 is the analysis after the fetch.
  ASSERT_EQ(in_process.size(), 7u);
  EXPECT_EQ(in_process[2],
            R"(ok analyze_pull {"repoPath":"<root>/repo","currentBranch":"main","upstreamBranch":"origin/main",)"
            R"("ahead":0,"behind":1,"hasWorkingTreeChanges":false,"hasStagedChanges":false,"mergeInProgress":false,)"
            R"("rebaseInProgress":false,"cherryPickInProgress":false,"revertInProgress":false,"state":"behind_only",)"
            R"("recommendedAction":"ff-only-pull","message":"Remote changes are available and can be fast-forwarded )"
            R"(into this branch."})");
  // The updated side branch is reported with git-cli in both runs, the default setting included.
  EXPECT_EQ(in_process[3], R"(ok pull_branch {"state":"updated","backendUsed":"git-cli"})");
  EXPECT_EQ(in_process[6],
            "failed pull_with_strategy " +
                json_quoted("Invalid input: Rebase pull is only available when remote changes need to be integrated."));
}

}  // namespace
}  // namespace pelmor::commands
