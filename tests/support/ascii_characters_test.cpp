#include "ascii_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pelmor::support {
namespace {

using namespace std::string_literals;

TEST(AsciiCase, LowersTheCapitalsAloneAndLeavesEveryOtherByte) {
  const struct {
    std::string text;
    std::string lowered;
  } cases[] = {
      {"HEAD Main-Branch_2", "head main-branch_2"},
      {"@[`{", "@[`{"},                                                  // the neighbours of 'A'..'Z' and 'a'..'z'
      {"\xC3\x84rger \xC4\xB0stanbul", "\xC3\x84rger \xC4\xB0stanbul"},  // UTF-8 capitals stay
      {"\xC0\xDA\xFF\x80", "\xC0\xDA\xFF\x80"},                          // bytes whose low bits spell a capital
      {"A\0B"s, "a\0b"s},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_lowered(c.text), c.lowered) << c.text;
  }
  EXPECT_EQ(ascii_upper('q'), 'Q');
  EXPECT_EQ(ascii_upper('{'), '{');
  EXPECT_EQ(ascii_upper('\xE1'), '\xE1');
}

TEST(AsciiCase, ComparesAndSearchesWithoutLetterCase) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } pairs[] = {
      {"Content-Type", "content-type", true},
      {".GiT", ".git", true},
      {"content-type", "content-typ", false},
      {"content-typ", "content-type", false},
      {"", "", true},
      {"\xC3\x84", "\xC3\xA4", false},  // "Ä" and "ä": not ASCII, so not the same
      {"[", "{", false},                // 0x5B and 0x7B differ by the case bit alone
      {"@", "`", false},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(equals_ignoring_ascii_case(p.a, p.b), p.equal) << p.a << " / " << p.b;
  }
  EXPECT_TRUE(contains_ignoring_ascii_case("Claude Sonnet CODE", "sonnet code"));
  EXPECT_TRUE(contains_ignoring_ascii_case("anything", ""));
  EXPECT_FALSE(contains_ignoring_ascii_case("ab", "abc"));
  EXPECT_FALSE(contains_ignoring_ascii_case("\xC3\x84rger", "\xC3\xA4"));
}

}  // namespace
}  // namespace pelmor::support
