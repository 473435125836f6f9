/*
 * Checks how a model query is decoded from JSON, given either as an object with named keys or as
 * an array in a fixed order. The accepted cases compare the decoded fields, and the refused ones
 * compare the whole error message, so a change of wording fails here too. Decoding only checks
 * types and ranges; it does not tidy the values.
 */
#include "ai/ai_model_query.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;

// Text that is not JSON at all makes json::parse throw, so a typing mistake in a test shows up as
// an exception and not as a decoding error.
support::Decoded<AiModelQuery> read(const char* text) { return support::read_json<AiModelQuery>(json::parse(text)); }

// No key is required: a missing one takes the default, which is 0 for the page and popularity for
// the sort.
TEST(AiModelQuery, AnEmptyObjectIsTheDefaultQuery) {
  const auto query = read("{}");
  ASSERT_TRUE(query) << query.error();
  EXPECT_EQ(*query, AiModelQuery{});
  EXPECT_EQ(query->sort, AiModelSort::popularity);
  EXPECT_EQ(query->page, 0u);
  EXPECT_FALSE(query->maximum_prompt_price);
}

TEST(AiModelQuery, ReadsEveryKeyOfTheObjectFormAndIgnoresOthers) {
  // Values arrive as sent: the search keeps its spaces and a page size of 500 is not reduced. The
  // whole number 1 is accepted for a price, and the unknown key is skipped whatever its value.
  const auto query = read(R"({"search":" gpt ","page":3,"pageSize":500,"programmingOnly":true,"author":"openai",
      "hostingProvider":"Azure","minimumContextLength":8192,"maximumPromptPrice":1,"maximumCompletionPrice":0.000002,
      "zdrOnly":true,"sort":"CompletionPrice","unknown":[1,2]})");
  ASSERT_TRUE(query) << query.error();
  EXPECT_EQ(query->search, " gpt ");
  EXPECT_EQ(query->page, 3u);
  EXPECT_EQ(query->page_size, 500u);
  EXPECT_TRUE(query->programming_only);
  EXPECT_EQ(query->author, "openai");
  EXPECT_EQ(query->hosting_provider, "Azure");
  EXPECT_EQ(query->minimum_context_length, 8192u);
  EXPECT_EQ(query->maximum_prompt_price, 1.0);
  EXPECT_EQ(query->maximum_completion_price, 0.000002);
  EXPECT_TRUE(query->zdr_only);
  EXPECT_EQ(query->sort, AiModelSort::completion_price);
}

// Positions stand for names here, so moving a field in the record changes the meaning of every
// array already in use.
TEST(AiModelQuery, TheArrayFormFollowsTheDeclarationOrder) {
  // A short array is allowed; the fields after its end keep their defaults.
  const auto two = read(R"(["x", 2])");
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(two->search, "x");
  EXPECT_EQ(two->page, 2u);
  EXPECT_EQ(two->page_size, 0u);
  EXPECT_EQ(two->sort, AiModelSort::popularity);

  // All eleven positions are filled, with null standing for the two optional limits that are left
  // unset.
  const auto all = read(R"(["", 1, 10, false, "", "", null, null, 0.5, false, "Newest"])");
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->maximum_completion_price, 0.5);
  EXPECT_EQ(all->sort, AiModelSort::newest);
}

TEST(AiModelQuery, SortTakesTheExactNameOrItsOneMemberObject) {
  const struct {
    const char* sort;
    AiModelSort expected;
  } names[] = {{R"("Popularity")", AiModelSort::popularity}, {R"("PromptPrice")", AiModelSort::prompt_price},
               {R"("Context")", AiModelSort::context},       {R"("Latency")", AiModelSort::latency},
               {R"("Throughput")", AiModelSort::throughput}, {R"("CodingScore")", AiModelSort::coding_score},
               {R"({"Newest":null})", AiModelSort::newest}};
  for (const auto& [sort, expected] : names) {
    // The joined string is a temporary that lives until the end of this statement, so the pointer
    // stays valid while read uses it.
    const auto query = read((std::string(R"({"sort":)") + sort + "}").c_str());
    ASSERT_TRUE(query) << sort << ": " << query.error();
    EXPECT_EQ(query->sort, expected) << sort;
  }
}

TEST(AiModelQuery, RefusesWhatTheRecordCannotHold) {
  // Names are matched with their case, so "popularity" is refused. A number of the right kind
  // outside the range is an invalid value, as -1 is for the page, while 1.5 is an invalid type.
  // 4294967296 is one above the largest 32-bit number, and the long array has twelve elements
  // where eleven fit.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"sort":"popularity"})",
       "unknown variant `popularity`, expected one of `Popularity`, `PromptPrice`, `CompletionPrice`, `Context`, "
       "`Latency`, `Throughput`, `CodingScore`, `Newest`"},
      {R"({"sort":{"Newest":null,"Context":null}})", "invalid value: map, expected map with a single key"},
      {R"({"sort":3})", "invalid type: integer `3`, expected string or map"},
      {R"(["", 1, 1, false, "", "", null, null, null, false, "Newest", 12])",
       "invalid length 12, expected fewer elements in array"},
      {R"({"page":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"page":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"pageSize":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"minimumContextLength":-5})", "invalid value: integer `-5`, expected u64"},
      {R"({"maximumPromptPrice":"0.1"})", "invalid type: string \"0.1\", expected f64"},
      {R"("search")", "invalid type: string \"search\", expected struct AiModelQuery"},
  };
  for (const auto& [text, error] : cases) {
    const auto query = read(text);
    ASSERT_FALSE(query) << text;
    EXPECT_EQ(query.error(), error) << text;
  }
}

}  // namespace
}  // namespace pelmor::ai
