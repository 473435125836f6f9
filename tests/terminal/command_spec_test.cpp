/*
 * Checks how split_command_spec cuts one command line into words and what error it gives for a
 * quote left open. Only blanks, quotes and backslashes carry meaning, so shell syntax such as
 * $(...) or ; comes out as plain words.
 */
#include "terminal/command_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::terminal {
namespace {

TEST(SplitCommandSpec, SplitsWordsAndQuotesWithoutAShell) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  // A backslash escapes even inside single quotes, and one at the very end is dropped. Empty
  // quotes produce no word, and an ideographic space separates words unless it is quoted.
  const std::vector<Case> cases = {
      {"foot --working-directory={path}", {"foot", "--working-directory={path}"}},
      {"  two\twords  ", {"two", "words"}},
      {R"(term "a b" 'c d')", {"term", "a b", "c d"}},
      {R"(term "it's" 'say "hi"')", {"term", "it's", R"(say "hi")"}},
      {R"(term 'a\'b')", {"term", "a'b"}},
      {R"(term a\ b)", {"term", "a b"}},
      {R"(term x"y"z)", {"term", "xyz"}},
      {R"(term "" '')", {"term"}},
      {"term end\\", {"term", "end"}},
      {"term\xE3\x80\x80wide", {"term", "wide"}},
      {"term \"\xE3\x80\x80\"", {"term", "\xE3\x80\x80"}},
      {"term \\\xC3\xA9x", {"term", "\xC3\xA9x"}},
      {"term $(rm -rf ~) ;", {"term", "$(rm", "-rf", "~)", ";"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    auto words = split_command_spec(c.line);
    ASSERT_TRUE(words) << c.line;
    EXPECT_EQ(*words, c.words) << c.line;
  }
}

TEST(SplitCommandSpec, RefusesAnOpenQuote) {
  for (const std::string line : {R"(term "open)", "term 'open", R"(term "it's)"}) {
    auto words = split_command_spec(line);
    ASSERT_FALSE(words) << line;
    EXPECT_EQ(display_text(words.error()), "Custom terminal command has an unterminated quote") << line;
  }
}

}  // namespace
}  // namespace pelmor::terminal
