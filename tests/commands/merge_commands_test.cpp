/*
 * Drives the merge commands through the harness, from a JSON payload to the reply text. One test
 * leaves out a required key and expects a refusal while decoding; the other merges a conflicting
 * branch with the progress channel closed early, and then aborts.
 */
#include "commands/merge_commands.h"

#include <gtest/gtest.h>

#include "repository_history_fixture.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;
using test::missing_key_refusal;

class MergeCommands : public test::RepositoryHistoryTest {
 protected:
  MergeCommands() { register_merge_commands(harness.registry); }
};

TEST_F(MergeCommands, MissingArgumentsFailInDecodingAndStartNoGit) {
  const json merge = request({{"branchName", "topic"}});
  expect_refused_in_decoding({
      {"merge_branch",
       {{"request", merge}, {"onProgress", "__CHANNEL__:1"}},
       missing_key_refusal("merge_branch", "skipHooks")},
      {"merge_branch", {{"request", merge}, {"skipHooks", false}}, missing_key_refusal("merge_branch", "onProgress")},
  });
}

TEST_F(MergeCommands, AMergeOnConflictsCompletesWhenThePageHasGone) {
  diverge();
  harness.close_channels_after_first_record();
  const auto merged = harness.call(
      "merge_branch",
      {{"request", request({{"branchName", "topic"}})}, {"skipHooks", false}, {"onProgress", "__CHANNEL__:1"}});
  ASSERT_TRUE(merged.ok) << merged.json;
  const auto reply = json::parse(merged.json);
  EXPECT_EQ(reply.at("status"), "completed");
  // A conflict is an answer and not an error: the call is ok and the status completed, while
  // success is false and the conflicted file is listed.
  EXPECT_EQ(reply.at("result").at("success"), false);
  EXPECT_EQ(reply.at("result").at("hasConflicts"), true);
  EXPECT_EQ(reply.at("result").at("conflictedFiles"), json::array({"a.txt"}));
  // Zero or one: nothing sent after the first record may arrive.
  EXPECT_LE(harness.frames(1).size(), 1u);

  const auto aborted = harness.call("merge_abort", {{"request", request({})}});
  EXPECT_EQ(json::parse(aborted.json).at("message"), "Merge aborted");
}

}  // namespace
}  // namespace pelmor::commands
