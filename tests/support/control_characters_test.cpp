#include "control_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::support {
namespace {

TEST(ControlCharacters, FindsC0DelAndC1ButNotTheCharactersBesideThem) {
  const struct {
    std::string text;
    bool found;
  } cases[] = {
      {"", false},
      {"plain name-1.2_x", false},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false},  // é, €, an emoji
      {std::string("a\0b", 3), true},
      {"a\x1F", true},
      {"\x7F", true},
      {"a\xC2\x80", true},  // U+0080
      {"\xC2\x9F", true},   // U+009F
      {"\xC2\xA0", false},  // U+00A0, the no-break space, is printable
      {"\xC2", false},      // a lone lead byte at the end is no control
      {"a\tb", true},
      {"a\nb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_control_character(c.text), c.found) << testing::PrintToString(c.text);
}

TEST(ControlCharacters, KeepsOnlyTheControlsAllowed) {
  const struct {
    const char* text;
    AllowedControls allowed;
    bool found;
  } cases[] = {
      {"a\tb", {.tab = true}, false},
      {"a\tb\n", {.tab = true}, true},
      {"line\r\nnext", {.line_breaks = true}, false},
      {"line\nnext\t", {.line_breaks = true}, true},
      {"line\n\tnext\x01", {.tab = true, .line_breaks = true}, true},
      {"line\n\tnext\xC2\x85", {.tab = true, .line_breaks = true}, true},  // U+0085, next line, stays refused
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains_control_character(c.text, c.allowed), c.found) << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace pelmor::support
