#include "white_space.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelmor::support {
namespace {

TEST(WhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsAndNothingInside) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\n\nline one\n\nline two\n\n", "line one\n\nline two"},
      {"\xC2\xA0"
       "a"
       "\xC2\xA0",
       "a"},  // no-break space
      {"\xE3\x80\x80"
       "a"
       "\xE2\x80\xAF",
       "a"},  // ideographic, narrow no-break
      {"\xE2\x80\x80\xE2\x80\x8A"
       "a"
       "\xE2\x80\xA8\xE2\x80\xA9",
       "a"},  // en quad .. hair, line and paragraph
      {"\xC2\x85"
       "a"
       "\xE1\x9A\x80",
       "a"},  // next line, ogham space mark
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},  // a zero-width space is no white space
      {"a\xC3\xA9", "a\xC3\xA9"},
      {" \x80 ", "\x80"},  // ill-formed bytes stay
      {"\xE3\x80", "\xE3\x80"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trim_white_space(text), expected) << text;
}

}  // namespace
}  // namespace pelmor::support
