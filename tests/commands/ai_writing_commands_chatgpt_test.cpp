// The writing command on a ChatGPT account's profile, against a real repository, with the account
// planted signed in on a private keyring (tests/ai/api/with_private_keyring.sh) and its requests
// answered by a stand-in at the fixed host.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chatgpt_stand_in.h"
#include "commands/ai_writing_commands.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;

class AiWritingCommandsChatGpt : public test::ChatGptRunTest {
 protected:
  AiWritingCommandsChatGpt() { register_ai_writing_commands(harness.registry); }
  void SetUp() override {
    if (!use_account()) GTEST_SKIP() << "needs with_private_keyring.sh";
  }

  std::future<test::Answer> start(const std::string& operation_id) {
    return harness.start(
        "generate_ai_writing",
        {{"request", {{"repoPath", repo.string()}, {"task", "StagedReview"}, {"operationId", operation_id}}}});
  }
};

TEST_F(AiWritingCommandsChatGpt, TheAccountWritesTheReview) {
  const auto answer = start("op-whole").get();
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json)["content"], "Change a");
  EXPECT_EQ(service.bodies().size(), 1u);
  EXPECT_EQ(stages("op-whole"), (std::vector<std::string>{"collectingContext", "contactingProvider", "complete"}));
}

// Disconnected while the provider answers: the reply is refused at the run's last check of the
// profile, or the request is ended by the cancel.
TEST_F(AiWritingCommandsChatGpt, AProfileDisconnectedDuringTheRunEndsItCancelled) {
  expect_disconnect_cancels([this](const std::string& id) { return start(id); }, "stagedReview");
}

class AiWritingCommandsChatGptWithoutRuntime : public AiWritingCommandsChatGpt {
 protected:
  void SetUp() override { use_no_runtime(); }
};

// Without a runtime there is no account service: the account's check fails before the missing
// network is met, and the run is recorded with that code.
TEST_F(AiWritingCommandsChatGptWithoutRuntime, TheAccountsCodeComesBeforeTheNetwork) {
  const auto answer = start("op-alone").get();
  EXPECT_EQ(code_of(answer), "chatGptStorageFailed") << answer.json;
  EXPECT_EQ(store().get_settings().extensions.ai.usage_history.back().status, "chatGptStorageFailed");
}

}  // namespace
}  // namespace pelmor::commands
