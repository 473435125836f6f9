/*
 * Runs the conflict commands against a repository stopped in a real merge and compares their
 * replies as exact JSON text. Proposals are put straight into the session store that the commands
 * share, so applying and undoing need no provider. Only the regeneration test sets up a profile
 * and a scripted provider, whose held reply keeps a proposal busy while other commands try to use
 * it. The tests also check what is left behind: the working file, the unmerged index entries, the
 * settings file and the running operations.
 */
#include "commands/ai_conflict_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/effective_ai_configuration.h"
#include "command_harness.h"
#include "conflict_repository.h"
#include "git/service/git_service.h"
#include "memory_ai_credential_store.h"
#include "scripted_ai_provider.h"
#include "settings/ai/ai_profile.h"
#include "settings/settings.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// The conflict commands as the page calls them, on a repository stopped in a merge, with AI off
// and none of the environment's overrides.
class AiConflictCommandsTest : public ::testing::Test {
 protected:
  // The AI state is replaced before the first command runs, so the proposals planted through
  // store() land in the same state the commands read.
  void SetUp() override {
    commands::register_ai_conflict_commands(harness.registry);
    harness.app_state->ai = std::make_shared<AiExtensionState>(AiExtensionOptions{
        .launch_overrides = AiLaunchOverrides{}, .credential_store = std::make_shared<MemoryAiCredentialStore>()});
  }

  ConflictSessionStore& store() { return harness.app_state->ai->conflict_sessions; }
  // The operation id is fixed at "op-1", so a test can check afterwards that the id is free again.
  json file_request(const std::string& file) {
    return {{"request", {{"repoPath", repo.path().string()}, {"filePath", file}, {"operationId", "op-1"}}}};
  }

  // environment, harness and repo are built from fixture, so it has to stay declared first.
  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  test::ConflictRepository repo{fixture};
};

TEST_F(AiConflictCommandsTest, ApplyAndUndoAnswerTheirRecordsAndRejectWithTheCode) {
  repo.merge({{"f.txt", test::conflict_sides(1)}});
  // Kept with its conflict markers, as the text the undo has to bring back.
  const std::string conflicted = repo.read("f.txt");
  const std::string id = repo.propose(store(), "f.txt", {"merged\n"});
  // Region ids are read while the file is still conflicted, because applying the proposal removes
  // the regions.
  const std::string region = repo.regions("f.txt").at(0).id;

  const auto applied =
      harness.call("apply_ai_conflict_proposal", json{{"request", {{"proposalId", id}, {"regionIds", {region}}}}});
  ASSERT_TRUE(applied.ok) << applied.json;
  // The file's only region was applied, so the file is also marked resolved, and the index check
  // below confirms that no unmerged entry is left.
  EXPECT_EQ(applied.json, R"({"filePath":"f.txt","resolvedRegions":1,"markedResolved":true})");
  EXPECT_EQ(repo.unmerged("f.txt"), "");

  const auto undone = harness.call("undo_ai_conflict_proposal", json{{"proposalId", id}});
  ASSERT_TRUE(undone.ok) << undone.json;
  // An undo answers with the same record as an apply, here with nothing resolved and the mark
  // taken back.
  EXPECT_EQ(undone.json, R"({"filePath":"f.txt","resolvedRegions":0,"markedResolved":false})");
  EXPECT_EQ(repo.read("f.txt"), conflicted);

  // An undo uses the proposal up, so a second one finds nothing under the id.
  const auto again = harness.call("undo_ai_conflict_proposal", json{{"proposalId", id}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.json, R"({"code":"conflictProposalExpired"})");
  // The empty selection is not what gets refused here: the missing proposal is reported first.
  // Regeneration works the other way round and answers an empty selection before it looks for the
  // proposal.
  const auto none =
      harness.call("apply_ai_conflict_proposal", json{{"request", {{"proposalId", id}, {"regionIds", json::array()}}}});
  ASSERT_FALSE(none.ok);
  EXPECT_EQ(none.json, R"({"code":"conflictProposalExpired"})");
}

// As the page calls them: an undo or an apply of a proposal while its regions are being regenerated
// answers at once with the refusal the page shows, and the regeneration's texts still go in whole.
TEST_F(AiConflictCommandsTest, AnUndoOrApplyWhileRegionsAreRegeneratedIsRefusedAtOnce) {
  test::ScriptedAiProvider provider;
  settings::SettingsStore& saved = *harness.app_state->settings();
  // Without authentication no key has to be stored, but the destination still needs the consent
  // granted below.
  ASSERT_TRUE(saved.save_ai_profile(true, AiProfile{.id = "p1",
                                                    .name = "p1",
                                                    .provider = AiProvider::open_ai_compatible,
                                                    .endpoint = provider.endpoint(),
                                                    .model = "m",
                                                    .auth_mode = AiAuthMode::none}));
  const auto config = harness.app_state->ai->launch_overrides.resolve(saved.get_settings());
  ASSERT_TRUE(config);
  ASSERT_TRUE(saved.grant_ai_destination_consent(*config->consent_key()));
  repo.merge({{"f.txt", test::conflict_sides(2)}});
  const std::string conflicted = repo.read("f.txt");
  const auto regions = repo.regions("f.txt");
  const std::string id = repo.propose(store(), "f.txt", {"one\n", "two\n"});
  // The scripted reply covers only the second region, so the first one's text must come through
  // unchanged.
  const json asked = {{"id", regions.at(1).id}, {"replacement", "again\n"}, {"explanation", "e"}};
  test::ScriptedReply held = test::chat_reply(json{{"regions", json::array({asked})}}.dump());
  held.hold = true;
  provider.push(held);

  auto regenerating =
      harness.start("regenerate_ai_conflict_regions",
                    json{{"request", {{"proposalId", id}, {"regionIds", {regions.at(1).id}}, {"operationId", ""}}}});
  // The request has reached the provider, so the regeneration is under way and will stay so until
  // release().
  ASSERT_TRUE(provider.wait_for_requests(1));
  // The single commands reject with the code, while the batch still answers with a reply and lists
  // the same code as the reason for its one failure.
  const struct {
    std::string command;
    json payload;
    std::string refusal;
  } calls[] = {
      {"undo_ai_conflict_proposal", {{"proposalId", id}}, R"({"code":"conflictRegenerationInProgress"})"},
      {"apply_ai_conflict_proposal",
       {{"request", {{"proposalId", id}, {"regionIds", {regions.at(0).id}}}}},
       R"({"code":"conflictRegenerationInProgress"})"},
      {"undo_ai_conflict_batch",
       {{"proposalIds", {id}}},
       R"({"undone":0,"failed":[{"proposalId":")" + id + R"(","reason":"conflictRegenerationInProgress"}]})"},
  };
  for (const auto& call : calls) {
    // Started rather than called, so that a command that blocks behind the held reply fails at the
    // 30 second wait with its name, instead of hanging the test.
    auto answer = harness.start(call.command, call.payload);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << call.command << " waits for the provider";
    const auto got = answer.get();
    EXPECT_EQ(got.json, call.refusal) << call.command;
  }
  provider.release();
  ASSERT_EQ(regenerating.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto regenerated = regenerating.get();
  ASSERT_TRUE(regenerated.ok) << regenerated.json;
  const auto stored = store().get(id);
  ASSERT_TRUE(stored);
  // Only the regenerated region has new text: region 0 keeps "one" and region 1 goes from "two" to
  // "again".
  EXPECT_EQ(stored->replacements.at(0).replacement, "one\n");
  EXPECT_EQ(stored->replacements.at(1).replacement, "again\n");
  // The refused apply left no trace, neither in the proposal nor in the file.
  EXPECT_TRUE(stored->applied_regions.empty());
  EXPECT_EQ(repo.read("f.txt"), conflicted);
}

TEST_F(AiConflictCommandsTest, ABatchCountsWhatItUndidAndListsWhatFailed) {
  // An empty list is not an error: the batch succeeds with nothing undone and nothing failed.
  const auto empty = harness.call("undo_ai_conflict_batch", json{{"proposalIds", json::array()}});
  ASSERT_TRUE(empty.ok) << empty.json;
  EXPECT_EQ(empty.json, R"({"undone":0,"failed":[]})");

  repo.merge({{"f.txt", test::conflict_sides(1)}});
  const std::string id = repo.propose(store(), "f.txt", {"merged\n"});
  // The same id twice gives one success and one failure: the first undo removes the proposal, so
  // the second finds it expired. The batch carries on and still answers as a success. The proposal
  // was never applied, yet undoing it counts.
  const auto batch = harness.call("undo_ai_conflict_batch", json{{"proposalIds", {id, id}}});
  ASSERT_TRUE(batch.ok) << batch.json;
  EXPECT_EQ(batch.json, R"({"undone":1,"failed":[{"proposalId":")" + id + R"(","reason":"conflictProposalExpired"}]})");
}

TEST_F(AiConflictCommandsTest, EligibilityIsAlwaysAReplyAndNoCheckOrRefusalLeavesATrace) {
  repo.merge({{"app.txt", test::conflict_sides(1)}}, {{"notes.txt", "notes\n"}});
  // The raw text of the settings file, so that even a rewrite with equivalent values would be
  // noticed.
  const std::string settings_before = test::read_file_text(fixture.root() / "config" / "config.toml");
  // An ineligible file is a normal reply with a reason, whereas a preview or a regeneration that
  // cannot go ahead is rejected with a code. The last case sends the request as an array in field
  // order, and its answer shows that it was read that far: the selection is not empty, so the
  // lookup of "p" is what fails.
  const struct {
    std::string command;
    json payload;
    bool ok;
    std::string answer;
  } cases[] = {
      {"get_ai_conflict_eligibility", file_request("app.txt"), true, R"({"eligible":true,"reason":null})"},
      {"get_ai_conflict_eligibility", file_request("notes.txt"), true,
       R"({"eligible":false,"reason":"noUnmergedIndex"})"},
      {"get_ai_conflict_context_preview", file_request("app.txt"), false, R"({"code":"notConfigured"})"},
      {"regenerate_ai_conflict_regions",
       {{"request", {{"proposalId", "p"}, {"regionIds", json::array()}, {"operationId", "op-1"}}}},
       false,
       R"({"code":"noConflictRegionsSelected"})"},
      {"regenerate_ai_conflict_regions",
       {{"request", json::array({"p", json::array({"r"}), "op-1"})}},
       false,
       R"({"code":"conflictProposalExpired"})"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.payload);
    EXPECT_EQ(answer.ok, c.ok) << c.command << ": " << answer.json;
    EXPECT_EQ(answer.json, c.answer) << c.command;
  }
  EXPECT_TRUE(harness.app.events().empty());
  EXPECT_TRUE(harness.app_state->settings()->get_settings().extensions.ai.usage_history.empty());
  EXPECT_EQ(test::read_file_text(fixture.root() / "config" / "config.toml"), settings_before);
  // begin() refuses an id that is still active, so its success shows that the refused commands
  // released theirs or never took it.
  EXPECT_TRUE(harness.app_state->ai->operations.begin("op-1")) << "no run was left under the id";

  // A request that cannot be read is the exception to the rule that eligibility replies: it is
  // rejected, and the error names the missing field.
  const auto unread = harness.call("get_ai_conflict_eligibility", {{"request", {{"repoPath", repo.path().string()}}}});
  EXPECT_FALSE(unread.ok);
  EXPECT_NE(unread.json.find("filePath"), std::string::npos) << unread.json;
}

}  // namespace
}  // namespace pelmor::ai
