/*
 * Checks how cut_model_page cuts a list of models into pages and how models and pages are written
 * as JSON. The paging test works on models with numbered ids, so the first id on a page shows
 * where the cut was made. The JSON tests compare exact text, which fixes the order of the keys and
 * the form of unknown values.
 */
#include "ai/ai_model_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::ai {
namespace {

// Ids count from m0, so the number in an id is also the model's position in the list.
std::vector<AiModelInfo> numbered_models(int count) {
  std::vector<AiModelInfo> models;
  for (int i = 0; i < count; ++i) models.push_back({.id = "m" + std::to_string(i), .name = "M"});
  return models;
}

TEST(CutModelPage, ServesThePageAskedForAndSaysWhetherMoreFollow) {
  // Page and size are raised to at least 1 and the size is capped at 100; the reported values are
  // the adjusted ones. Page 3 of size 10 skips 20 of the 25 models and holds the last 5. The
  // largest page number is reported unchanged and would skip 4294967294 * 100 models, so it is
  // empty with nothing after it.
  const struct {
    std::uint32_t page;
    std::uint32_t page_size;
    std::uint32_t reported_page;
    std::uint32_t reported_size;
    std::size_t count;
    // Null marks a page that must be empty, where there is no first model to look at.
    const char* first;
    bool has_more;
  } cases[] = {
      {0, 0, 1, 1, 1, "m0", true},       {2, 10, 2, 10, 10, "m10", true},
      {3, 10, 3, 10, 5, "m20", false},   {4, 10, 4, 10, 0, nullptr, false},
      {1, 500, 1, 100, 25, "m0", false}, {4294967295u, 100, 4294967295u, 100, 0, nullptr, false},
  };
  for (const auto& c : cases) {
    const auto page = cut_model_page(numbered_models(25), {.page = c.page, .page_size = c.page_size});
    EXPECT_EQ(page.page, c.reported_page) << c.page;
    EXPECT_EQ(page.page_size, c.reported_size) << c.page;
    // Stops the test on a wrong count, because front() on an empty vector is undefined.
    ASSERT_EQ(page.models.size(), c.count) << c.page;
    if (c.first != nullptr) {
      EXPECT_EQ(page.models.front().id, c.first) << c.page;
    }
    EXPECT_EQ(page.has_more, c.has_more) << c.page;
  }
  // The page ends exactly at the last model: 2 * 10 = 20. A full page alone must not be taken as a
  // sign that more follow.
  const auto last_exactly = cut_model_page(numbered_models(20), {.page = 2, .page_size = 10});
  EXPECT_EQ(last_exactly.models.size(), 10u);
  EXPECT_FALSE(last_exactly.has_more);
}

TEST(AiModelInfoJson, WritesEveryKeyInOrderWithNullForWhatIsUnknown) {
  // Only the id and the name are set, so the output shows each default: null for unknown values,
  // an empty array for lists and false for the two flags.
  const AiModelInfo bare{.id = "a/b", .name = "B"};
  EXPECT_EQ(support::write_json(bare),
            R"({"id":"a/b","canonicalSlug":null,"name":"B","description":null,"contextLength":null,)"
            R"("maximumCompletionTokens":null,"inputModalities":[],"outputModalities":[],"supportedParameters":[],)"
            R"("promptPrice":null,"completionPrice":null,"requestPrice":null,"cacheReadPrice":null,)"
            R"("cacheWritePrice":null,"reasoning":false,"structuredOutput":false,"availableProviders":[],)"
            R"("quantisations":[],"latency":null,"throughput":null,"uptime":null,"codingScore":null,)"
            R"("zeroDataRetention":null,"created":null})");

  // Infinity and NaN have no form in JSON and come out as null, and 2.0 is written as 2. Prices
  // are text and keep their spelling, as "2e-06" does, and the repeated provider is not removed.
  // The initialisers must follow the order in which the members are declared.
  const AiModelInfo full{.id = "x",
                         .canonical_slug = "x-1",
                         .name = "X",
                         .description = "d",
                         .context_length = 200000,
                         .maximum_completion_tokens = 4096,
                         .input_modalities = {"text", "image"},
                         .output_modalities = {"text"},
                         .supported_parameters = {"tools"},
                         .prompt_price = "2e-06",
                         .completion_price = "0.00001",
                         .request_price = "0",
                         .cache_read_price = "1",
                         .cache_write_price = "2",
                         .reasoning = true,
                         .structured_output = true,
                         .available_providers = {"P", "P"},
                         .quantisations = {"fp8"},
                         .latency = 0.85,
                         .throughput = std::numeric_limits<double>::infinity(),
                         .uptime = std::nan(""),
                         .coding_score = 2.0,
                         .zero_data_retention = false,
                         .created = 1700000000};
  EXPECT_EQ(support::write_json(full),
            R"({"id":"x","canonicalSlug":"x-1","name":"X","description":"d","contextLength":200000,)"
            R"("maximumCompletionTokens":4096,"inputModalities":["text","image"],"outputModalities":["text"],)"
            R"("supportedParameters":["tools"],"promptPrice":"2e-06","completionPrice":"0.00001",)"
            R"("requestPrice":"0","cacheReadPrice":"1","cacheWritePrice":"2","reasoning":true,)"
            R"("structuredOutput":true,"availableProviders":["P","P"],"quantisations":["fp8"],"latency":0.85,)"
            R"("throughput":null,"uptime":null,"codingScore":2,"zeroDataRetention":false,"created":1700000000})");
}

TEST(AiModelPageJson, WritesTheModelsThenThePaging) {
  const AiModelPage page{.models = {{.id = "m", .name = "m"}}, .page = 2, .page_size = 10, .has_more = true};
  const std::string text = support::write_json(page);
  // Only the two ends are compared, which is enough to fix the order of the outer keys; the keys
  // of a model are checked in full by the test before.
  EXPECT_TRUE(text.starts_with(R"({"models":[{"id":"m","canonicalSlug":null,)")) << text;
  EXPECT_TRUE(text.ends_with(R"("created":null}],"page":2,"pageSize":10,"hasMore":true})")) << text;
}

}  // namespace
}  // namespace pelmor::ai
