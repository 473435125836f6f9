#include "commands/ai_conflict_commands.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "command_harness.h"
#include "conflict_repository.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// The apply and undo commands as the page calls them, on a repository stopped in a merge.
class AiConflictCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { commands::register_ai_conflict_commands(harness.registry); }

  ConflictSessionStore& store() { return harness.app_state->ai->conflict_sessions; }

  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  test::ConflictRepository repo{fixture};
};

TEST_F(AiConflictCommandsTest, ApplyAndUndoAnswerTheirRecordsAndRejectWithTheCode) {
  repo.merge({{"f.txt", test::conflict_sides(1)}});
  const std::string conflicted = repo.read("f.txt");
  const std::string id = repo.propose(store(), "f.txt", {"merged\n"});
  const std::string region = repo.regions("f.txt").at(0).id;

  const auto applied =
      harness.call("apply_ai_conflict_proposal", json{{"request", {{"proposalId", id}, {"regionIds", {region}}}}});
  ASSERT_TRUE(applied.ok) << applied.json;
  EXPECT_EQ(applied.json, R"({"filePath":"f.txt","resolvedRegions":1,"markedResolved":true})");
  EXPECT_EQ(repo.unmerged("f.txt"), "");

  const auto undone = harness.call("undo_ai_conflict_proposal", json{{"proposalId", id}});
  ASSERT_TRUE(undone.ok) << undone.json;
  EXPECT_EQ(undone.json, R"({"filePath":"f.txt","resolvedRegions":0,"markedResolved":false})");
  EXPECT_EQ(repo.read("f.txt"), conflicted);

  const auto again = harness.call("undo_ai_conflict_proposal", json{{"proposalId", id}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.json, R"({"code":"conflictProposalExpired"})");
  const auto none =
      harness.call("apply_ai_conflict_proposal", json{{"request", {{"proposalId", id}, {"regionIds", json::array()}}}});
  ASSERT_FALSE(none.ok);
  EXPECT_EQ(none.json, R"({"code":"conflictProposalExpired"})");
}

TEST_F(AiConflictCommandsTest, ABatchCountsWhatItUndidAndListsWhatFailed) {
  const auto empty = harness.call("undo_ai_conflict_batch", json{{"proposalIds", json::array()}});
  ASSERT_TRUE(empty.ok) << empty.json;
  EXPECT_EQ(empty.json, R"({"undone":0,"failed":[]})");

  repo.merge({{"f.txt", test::conflict_sides(1)}});
  const std::string id = repo.propose(store(), "f.txt", {"merged\n"});
  const auto batch = harness.call("undo_ai_conflict_batch", json{{"proposalIds", {id, id}}});
  ASSERT_TRUE(batch.ok) << batch.json;
  EXPECT_EQ(batch.json, R"({"undone":1,"failed":[{"proposalId":")" + id + R"(","reason":"conflictProposalExpired"}]})");
}

}  // namespace
}  // namespace pelmor::ai
