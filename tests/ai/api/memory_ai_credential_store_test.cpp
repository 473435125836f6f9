#include "memory_ai_credential_store.h"

#include <gtest/gtest.h>

namespace pelmor::ai {
namespace {

// The stand-in answers as the keyring store does, so that callers' tests see the same keys.
TEST(MemoryAiCredentialStore, AnswersAsTheKeyringStoreDoes) {
  const MemoryAiCredentialStore store;
  EXPECT_EQ(store.read_api_key("p:OpenAi:h"), std::nullopt);
  EXPECT_TRUE(store.clear_api_key("p:OpenAi:h").has_value());
  ASSERT_TRUE(store.set_api_key("p:OpenAi:h", " k ").has_value());
  ASSERT_TRUE(store.set_api_key("q:OpenAi:h", "\u00A0 ").has_value());
  EXPECT_EQ(store.read_api_key("p:OpenAi:h"), " k ");
  EXPECT_EQ(store.read_api_key("q:OpenAi:h"), std::nullopt);
  EXPECT_EQ(store.read_legacy_api_key(), std::nullopt);
  store.set_legacy_api_key("old");
  EXPECT_EQ(store.read_legacy_api_key(), "old");
  EXPECT_TRUE(store.clear_legacy_api_key().has_value());
  EXPECT_EQ(store.read_legacy_api_key(), std::nullopt);
  EXPECT_EQ(store.read_api_key("p:OpenAi:h"), " k ");
}

}  // namespace
}  // namespace pelmor::ai
