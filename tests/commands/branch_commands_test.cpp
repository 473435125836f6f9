/*
 * Runs the branch commands that take a progress channel against a real repository. One test
 * follows a switch whose hook fails, from its channel events to its reply and on to a switch whose
 * channel closes early; the other compares two runs of the same creation by their replies and
 * logged git calls.
 */
#include "commands/branch_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference_commands_fixture.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class BranchCommands : public test::ReferenceCommandsTest {
 protected:
  BranchCommands() { register_branch_commands(harness.registry); }
};

TEST_F(BranchCommands, ASwitchReportsItsHookBeforeTheReplyAndCompletesWhenThePageHasGone) {
  fixture.git(repo, {"branch", "topic"});
  // Git runs post-checkout after HEAD has moved, so the failing hook cannot undo the switch: the
  // reply is "completed" and the exit status 1 becomes a warning.
  hook("post-checkout", "echo from-the-hook\nexit 1");
  const auto answer =
      harness.call("switch_branch", {{"request", request({{"branchName", "topic"}})}, {"onProgress", "__CHANNEL__:3"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto reply = json::parse(answer.json);
  EXPECT_EQ(reply.at("status"), "completed");
  EXPECT_EQ(reply.at("result").at("message"), "Switched to branch 'topic'");
  EXPECT_EQ(reply.at("hookWarning").at("hookName"), "post-checkout");
  EXPECT_EQ(reply.at("hookWarning").at("exitStatus"), 1);
  // The hook's start, its output and its end, in that order, all before the reply.
  std::vector<json> events;
  for (const std::string& frame : answer.frames_before) events.push_back(json::parse(frame));
  // Gives the position of the first match, or the number of events when nothing matches. The three
  // comparisons below therefore also prove that each event exists, since the last position must be
  // less than that number.
  const auto index_of = [&events](auto predicate) { return std::ranges::find_if(events, predicate) - events.begin(); };
  const auto started =
      index_of([](const json& e) { return e == json({{"event", "hookStarted"}, {"hookName", "post-checkout"}}); });
  const auto printed = index_of([](const json& e) {
    return e.at("event") == "output" && e.at("text").get<std::string>().find("from-the-hook") != std::string::npos;
  });
  const auto finished = index_of([](const json& e) {
    return e == json({{"event", "hookFinished"}, {"hookName", "post-checkout"}, {"exitStatus", 1}});
  });
  EXPECT_LT(started, printed);
  EXPECT_LT(printed, finished);
  EXPECT_LT(finished, std::ssize(events));

  harness.close_channels_after_first_record();
  const auto back =
      harness.call("switch_branch", {{"request", request({{"branchName", "main"}})}, {"onProgress", "__CHANNEL__:4"}});
  ASSERT_TRUE(back.ok) << back.json;
  EXPECT_EQ(json::parse(back.json).at("status"), "completed");
  // One record arrived before the channel closed, yet HEAD has moved.
  EXPECT_EQ(harness.frames(4).size(), 1u);
  EXPECT_EQ(fixture.git(repo, {"symbolic-ref", "--short", "HEAD"}), "main\n");
}

TEST_F(BranchCommands, AnExtraSkipHooksChangesNothingForCreateBranch) {
  harness.use_logging_git();
  const json fields = {{"branchName", "x"}};
  const auto plain = harness.call("create_branch", {{"request", request(fields)}, {"onProgress", "__CHANNEL__:1"}});
  const std::string plain_calls = harness.git_calls();
  // Deleting the branch lets the second creation start from the same state; removing the log
  // afterwards leaves it holding the second run alone.
  fixture.git(repo, {"branch", "-D", "x"});
  fs::remove(harness.git_log());
  const auto extra = harness.call("create_branch",
                                  {{"request", request(fields)}, {"skipHooks", true}, {"onProgress", "__CHANNEL__:2"}});
  ASSERT_TRUE(plain.ok) << plain.json;
  EXPECT_EQ(extra.json, plain.json);
  EXPECT_EQ(harness.git_calls(), plain_calls);
}

}  // namespace
}  // namespace pelmor::commands
