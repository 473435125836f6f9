/*
 * Checks how semantic versions are parsed, ordered and written back. The ordering and writing
 * tests go through the version helper, which expects valid text, while the refusal test calls the
 * parser itself to compare its error messages.
 */
#include "update/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelmor::update {
namespace {

// A text that fails to parse is reported and replaced by a default version, so the calling test
// can go on.
SemanticVersion version(std::string_view text) {
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
  return parsed.value_or(SemanticVersion{});
}

TEST(SemanticVersion, OrdersByPrecedenceWithBuildMetadataAsTheLastTieBreak) {
  // Each is below every later one.
  const std::vector<std::string> ascending = {
      "0.9.0",      "0.10.0",       "1.0.0-0",       "1.0.0-2",
      "1.0.0-11",   "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.0.0+1",      "1.0.0+01",      "1.0.0+2",
      "1.0.0+a",    "1.0.0+a.1",    "1.0.1",         "1.1.0",
      "2.0.0",      "10.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      SCOPED_TRACE(ascending[i] + " vs " + ascending[j]);
      // Comparing the indexes the same way gives the expected result for each pair in both
      // directions, and equality when i and j are the same.
      EXPECT_EQ(version(ascending[i]) <=> version(ascending[j]), i <=> j);
    }
  }
}

TEST(SemanticVersion, WritesWhatItRead) {
  // A leading zero is kept in build metadata, though a pre-release number may not have one. The
  // last text holds the largest 64-bit number.
  for (const std::string text :
       {"0.15.1", "1.2.3-rc.1", "1.2.3+build.7", "1.2.3-a-b.0+x-y.01", "18446744073709551615.0.0"}) {
    EXPECT_EQ(to_string(version(text)), text);
  }
}

TEST(SemanticVersion, RefusesWhatIsNoSemanticVersion) {
  // The message names the part being read when the text went wrong: "1.0" ends inside the minor
  // number, as no dot follows it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty string, expected a semver version"},
      {"1.0", "unexpected end of input while parsing minor version number"},
      {"1", "unexpected end of input while parsing major version number"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a_b", "unexpected character '_' while parsing build metadata"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
  };
  for (const auto& [text, message] : cases) {
    const auto parsed = parse_semantic_version(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), message) << text;
  }
}

}  // namespace
}  // namespace pelmor::update
