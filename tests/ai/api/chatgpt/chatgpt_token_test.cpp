#include "ai/api/chatgpt/chatgpt_token.h"

#include <gtest/gtest.h>

#include "ai/chatgpt/chatgpt_accounts.h"
#include "temporary_folder.h"

namespace pelmor::ai::chatgpt {
namespace {

TEST(ChatGptToken, AsksTheRuntimesAccountManager) {
  const auto runtime = AiRuntime::create();
  ASSERT_TRUE(runtime);
  const auto missing = token(**runtime, "acct-1", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ai_error(error_code::chat_gpt_sign_in_required));

  // A manager over an empty store has no such account; finding that out needs no keyring.
  const test::TemporaryFolder folder;
  ASSERT_TRUE((*runtime)->set_chatgpt_accounts(make_chatgpt_accounts(folder.path() / "ai-chatgpt")));
  const auto unknown = token(**runtime, "acct-1", {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), ai_error(error_code::chat_gpt_sign_in_required));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "ai-chatgpt" / "chatgpt.lock"));
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
