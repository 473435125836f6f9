#include "ai/api/chatgpt/chatgpt_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace pelmor::ai::chatgpt {
namespace {

// An account manager in place of the real one, answering from a function.
struct StandInAccounts {
  std::function<std::expected<std::string, AiError>(const std::string&)> answer;
  std::expected<std::string, AiError> access_token(const std::string& account_id,
                                                   const std::shared_ptr<const support::HttpClient>&) const {
    return answer(account_id);
  }
};

std::expected<std::string, AiError> ask(std::shared_ptr<StandInAccounts> accounts,
                                        const AiCancellationToken& cancel = {}) {
  return token_of(std::move(accounts), "acct-1", nullptr, cancel);
}

TEST(ChatGptToken, AsksTheAccountManager) {
  const auto missing = ask(nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ai_error(error_code::chat_gpt_sign_in_required));

  const auto token = ask(std::make_shared<StandInAccounts>(
      StandInAccounts{[](const std::string& id) { return std::expected<std::string, AiError>("token-of-" + id); }}));
  EXPECT_EQ(token, "token-of-acct-1");

  const auto refused = ask(
      std::make_shared<StandInAccounts>(StandInAccounts{[](const std::string&) -> std::expected<std::string, AiError> {
        return std::unexpected(ai_error(error_code::chat_gpt_identity_invalid));
      }}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ai_error(error_code::chat_gpt_identity_invalid));

  const auto thrown = ask(std::make_shared<StandInAccounts>(StandInAccounts{
      [](const std::string&) -> std::expected<std::string, AiError> { throw std::runtime_error("disk"); }}));
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), ai_error(error_code::chat_gpt_storage_failed));
}

TEST(ChatGptToken, ACancelledCallerStopsWaitingWhileTheTaskRunsOn) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const auto accounts = std::make_shared<StandInAccounts>(
      StandInAccounts{[release, finished](const std::string&) -> std::expected<std::string, AiError> {
        while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        finished->store(true);
        return "late";
      }});
  AiCancellationToken cancel;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.cancel();
  });
  const auto answer = ask(accounts, cancel);
  canceller.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), ai_error(error_code::operation_cancelled));
  EXPECT_FALSE(finished->load());
  release->store(true);
  for (int i = 0; i < 400 && !finished->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(finished->load());
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
