// The commit-message commands on a ChatGPT account's profile, against a real repository, with the
// account planted signed in on a private keyring (tests/ai/api/with_private_keyring.sh) and its
// requests answered by a stand-in at the fixed host.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chatgpt_stand_in.h"
#include "commands/ai_commit_commands.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;

class AiCommitCommandsChatGpt : public test::ChatGptRunTest {
 protected:
  AiCommitCommandsChatGpt() { register_ai_commit_commands(harness.registry); }
  void SetUp() override {
    if (!use_account()) GTEST_SKIP() << "needs with_private_keyring.sh";
  }

  std::future<test::Answer> start(int count, const std::string& operation_id) {
    return harness.start("generate_ai_commit_messages", {{"request",
                                                          {{"repoPath", repo.string()},
                                                           {"subjectLimit", 72},
                                                           {"candidateCount", count},
                                                           {"operationId", operation_id}}}});
  }
};

TEST_F(AiCommitCommandsChatGpt, TheAccountWritesEveryCandidate) {
  const auto answer = start(2, "op-whole").get();
  ASSERT_TRUE(answer.ok) << answer.json;
  const json candidates = json::parse(answer.json)["candidates"];
  ASSERT_EQ(candidates.size(), 2u);
  for (const auto& candidate : candidates) EXPECT_EQ(candidate["message"], "Change a");
  EXPECT_EQ(service.bodies().size(), 2u);
  EXPECT_EQ(stages("op-whole"), (std::vector<std::string>{"collectingContext", "contactingProvider", "complete"}));
}

// Disconnected while the first of two candidates is written: the second is never asked for.
TEST_F(AiCommitCommandsChatGpt, AProfileDisconnectedBetweenCandidatesEndsTheRunCancelled) {
  expect_disconnect_cancels([this](const std::string& id) { return start(2, id); }, "commitMessage");
}

class AiCommitCommandsChatGptWithoutRuntime : public AiCommitCommandsChatGpt {
 protected:
  void SetUp() override { use_no_runtime(); }
};

// Without a runtime there is no account service: the account's check fails before the missing
// network is met, and the run is recorded with that code.
TEST_F(AiCommitCommandsChatGptWithoutRuntime, TheAccountsCodeComesBeforeTheNetwork) {
  const auto answer = start(1, "op-alone").get();
  EXPECT_EQ(code_of(answer), "chatGptStorageFailed") << answer.json;
  EXPECT_EQ(store().get_settings().extensions.ai.usage_history.back().status, "chatGptStorageFailed");
}

}  // namespace
}  // namespace pelmor::commands
