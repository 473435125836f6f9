/*
 * Checks how usage records are read and written, above all their unsigned 64-bit counts. Rows with
 * defaults, stray keys and wrong numbers run through `expect_rows` in every form that can hold
 * them. A second test writes counts beyond the signed range that TOML integers have, reads them
 * back capped, and then repeats this with the record inside the full settings block.
 */
#include "settings/ai/ai_usage_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

using testing::as_read;
using testing::expect_rows;
using testing::json_kinds;

TEST(AiUsageRecord, AbsentKeysTakeTheDefaultRecord) {
  const std::string defaults = as_read(AiUsageRecord{});
  EXPECT_EQ(defaults,
            R"(= {"timestamp":0,"provider":"Disabled","profileId":"","model":"","task":"","durationMs":0,)"
            R"("inputTokens":null,"outputTokens":null,"reasoningTokens":null,"cachedTokens":null,"cost":null,)"
            R"("byok":null,"requestId":null,"generationId":null,"routedProvider":null,"routedModel":null,)"
            R"("diagnostic":null,"status":""})");
  // An integer is accepted for `cost` and becomes `3.0`, but a fraction is refused for a count. A
  // negative count is an invalid value, as its kind is right and its range wrong; `1.5` is an
  // invalid type.
  expect_rows<AiUsageRecord>({
      {"{}", defaults},
      {"[]", defaults},
      {R"({"note":{"any":[1]},"Status":"x"})", defaults},
      {R"({"inputTokens":null,"requestId":null})", defaults, json_kinds},
      {R"({"cost":3})", as_read(AiUsageRecord{.cost = 3.0})},
      {R"([1700000000,"Claude"])", as_read(AiUsageRecord{.timestamp = 1700000000, .provider = AiProvider::claude})},
      {R"({"timestamp":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"durationMs":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"inputTokens":-3})", "invalid value: integer `-3`, expected u64"},
      {R"({"status":null})", "invalid type: null, expected a string", json_kinds},
      {R"("x")", R"(invalid type: string "x", expected struct AiUsageRecord)"},
  });
}

// A count above the largest TOML integer is written as that integer: the record stays savable,
// and JSON keeps the count whole.
TEST(AiUsageRecord, CountsTooLargeForTomlAreWrittenAsTheLargestTomlInteger) {
  // The two limits are 18446744073709551615 and 9223372036854775807, the second being the most a
  // signed 64-bit integer holds.
  constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
  // Covers both sides of the limit: `largest + 1` is the first count that must be capped,
  // `largest` itself passes unchanged, and 7 shows that small counts are left alone. Plain and
  // optional fields are both included.
  const AiUsageRecord record{.timestamp = huge,
                             .duration_ms = largest + 1,
                             .input_tokens = huge,
                             .output_tokens = largest,
                             .reasoning_tokens = 7,
                             .cached_tokens = huge};
  const auto toml = support::write_toml_document(record);
  ASSERT_TRUE(toml) << toml.error();
  const auto read = support::read_toml_document<AiUsageRecord>(*toml);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (AiUsageRecord{.timestamp = largest,
                                  .duration_ms = largest,
                                  .input_tokens = largest,
                                  .output_tokens = largest,
                                  .reasoning_tokens = 7,
                                  .cached_tokens = largest}))
      << *toml;
  EXPECT_NE(support::write_json(record).find(R"("timestamp":18446744073709551615,)"), std::string::npos);

  // So the whole settings block still saves.
  ExtensionSettings settings;
  // The second record has nothing to cap and must come back equal to what was stored, next to one
  // that changes.
  settings.ai.usage_history = {record, AiUsageRecord{.status = "completed"}};
  const auto block = support::write_toml_document(settings);
  ASSERT_TRUE(block) << block.error();
  const auto block_read = support::read_toml_document<ExtensionSettings>(*block);
  ASSERT_TRUE(block_read) << block_read.error();
  // Compared with the capped record read earlier, as the original no longer equals what TOML
  // holds.
  EXPECT_EQ(block_read->ai.usage_history.at(0), *read);
  EXPECT_EQ(block_read->ai.usage_history.at(1), settings.ai.usage_history.at(1));
}

}  // namespace
}  // namespace pelmor::ai
