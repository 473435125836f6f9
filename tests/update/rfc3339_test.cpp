/*
 * Checks that parse_rfc3339_seconds turns a timestamp into Unix seconds in UTC and refuses
 * anything that strays from the full form.
 */
#include "update/rfc3339.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pelmor::update {
namespace {

TEST(Rfc3339, GivesTheInstantInUnixSecondsWithTheOffsetApplied) {
  // The offset is subtracted: 12:30 at +02:30 is 10:00 UTC. Fractions are dropped, so 1.999 gives
  // 1, and times before 1970 are negative.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"1970-01-01T00:01:00Z", 60},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1969-12-31T19:00:00-05:00", 0},
      {"1970-01-01t00:00:01.999z", 1},
      {"1969-12-31T23:59:59Z", -1},
      {"2000-02-29T12:00:00Z", 951825600},
      {"2024-05-01T12:30:00+02:30", 1714557600},
  };
  for (const auto& [text, seconds] : cases) {
    const auto parsed = parse_rfc3339_seconds(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed, seconds) << text;
  }
}

TEST(Rfc3339, RefusesOtherForms) {
  // 2023 has no 29 February, and an offset needs its colon.
  for (const std::string text :
       {"", "1970-01-01", "1970-01-01T00:00:00", "1970-01-01 00:00:00Z", "1970-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
        "1970-01-01T24:00:00Z", "1970-01-01T00:00:00.Z", "1970-01-01T00:00:00+0100", "1970-01-01T00:00:00Zjunk",
        "70-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339_seconds(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace pelmor::update
