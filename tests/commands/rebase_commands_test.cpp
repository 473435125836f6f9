/*
 * Drives the rebase commands through the harness. One test leaves out the progress channel and
 * expects a refusal while decoding; the other rebases a conflicting branch with the channel closed
 * early, checks that the rebase is left in progress, and aborts it.
 */
#include "commands/rebase_commands.h"

#include <gtest/gtest.h>

#include "repository_history_fixture.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;
using test::missing_key_refusal;

class RebaseCommands : public test::RepositoryHistoryTest {
 protected:
  RebaseCommands() { register_rebase_commands(harness.registry); }
};

TEST_F(RebaseCommands, MissingArgumentsFailInDecodingAndStartNoGit) {
  expect_refused_in_decoding({
      {"rebase_start", {{"request", request({{"onto", "main"}})}}, missing_key_refusal("rebase_start", "onProgress")},
      {"rebase_continue",
       {{"request", request({})}, {"skipHooks", true}},
       missing_key_refusal("rebase_continue", "onProgress")},
  });
}

TEST_F(RebaseCommands, ARebaseOnConflictsStopsInProgressWhenThePageHasGone) {
  diverge();
  harness.close_channels_after_first_record();
  // A rebase moves the branch that is checked out, so topic must be the current one before it goes
  // onto main.
  fixture.git(repo, {"checkout", "--quiet", "topic"});
  const auto rebased =
      harness.call("rebase_start", {{"request", request({{"onto", "main"}})}, {"onProgress", "__CHANNEL__:2"}});
  ASSERT_TRUE(rebased.ok) << rebased.json;
  // Stopping on a conflict is still an ok reply; this flag is what tells it.
  EXPECT_EQ(json::parse(rebased.json).at("result").at("rebaseInProgress"), true);
  EXPECT_LE(harness.frames(2).size(), 1u);
  EXPECT_EQ(json::parse(harness.call("rebase_abort", {{"request", request({})}}).json).at("message"), "Rebase aborted");
}

}  // namespace
}  // namespace pelmor::commands
