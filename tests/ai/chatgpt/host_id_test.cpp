/*
 * Calls host_id 64 times and checks that each result is a version 4 UUID URN in lower case and
 * that no two are alike.
 */
#include "ai/chatgpt/host_id.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace pelmor::ai::chatgpt {
namespace {

TEST(HostId, IsAFreshVersionFourUuidUrnInLowerCase) {
  const std::regex form("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = host_id();
    ASSERT_TRUE(id);
    // "urn:uuid:" takes 9 characters and the UUID 36.
    EXPECT_EQ(id->size(), 45U);
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 64U);
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
