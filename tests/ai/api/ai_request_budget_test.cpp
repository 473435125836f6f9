/*
 * Pins the two limits that one budget object adds up over its charge calls, 64 requests and
 * 2'097'152 bytes of JSON, and that going over either is an error.
 */
#include "ai/api/ai_request_budget.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::ai {
namespace {

using nlohmann::json;

// A body whose compact form is `bytes` long: a string of bytes - 2 characters between its quotes.
json body_of(std::size_t bytes) { return json(std::string(bytes - 2, 'x')); }

TEST(AiRequestBudget, SixtyFourRequestsAndTwoMebibytesThenNothingMore) {
  AiRequestBudget requests;
  // 64 empty objects come to 128 bytes, so the request count is what refuses the next one.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(requests.charge(json::object())) << i;
  const auto refused = requests.charge(json::object());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ai_error(error_code::operation_budget_exceeded));

  AiRequestBudget exact;
  EXPECT_TRUE(exact.charge(body_of(2'097'152)));
  EXPECT_EQ(exact.request_bytes, 2'097'152u);
  // This body is just its two quotes, yet the budget is already full to the byte.
  EXPECT_FALSE(exact.charge(body_of(2)));

  AiRequestBudget over;
  EXPECT_FALSE(over.charge(body_of(2'097'153)));
  EXPECT_FALSE(over.charge(json::object())) << "every later charge fails too";

  // A lone 0xFF byte is not valid UTF-8, so the body cannot be written out; charge must answer
  // with an error, not an exception.
  AiRequestBudget unwritable;
  EXPECT_FALSE(unwritable.charge(json(std::string("\xff"))));
}

TEST(AiRequestBudget, CountsTheCompactForm) {
  AiRequestBudget budget;
  ASSERT_TRUE(budget.charge(json::parse(R"({ "a" : [ 1 , 2 ] })")));
  EXPECT_EQ(budget.request_bytes, std::string(R"({"a":[1,2]})").size());
}

}  // namespace
}  // namespace pelmor::ai
