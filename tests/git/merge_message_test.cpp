#include "git/merge_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::git {
namespace {

TEST(MergeMessage, TheBranchComesFromTheFirstLineOnly) {
  struct Case {
    std::string message;
    std::optional<std::string> branch;
  };
  const std::vector<Case> cases = {
      {"Merge branch 'feature/x' into main\n\n# comment\n", "feature/x"},
      {"Merge remote-tracking branch 'origin/main'\r\nmore", "origin/main"},
      {"Merge branch 'topic'", "topic"},
      {"Merge branch ' spaced out '\n", "spaced out"},
      {"Merge branch 'unclosed name  \n", "unclosed name"},
      {"Merge branch 'unclosed\r\n", "unclosed"},
      // Only ASCII blanks are trimmed: git wrote the name, and a no-break space may be part of it.
      {"Merge branch 'name\u00a0'\n", "name\u00a0"},
      {"Merge branch ''\n", std::nullopt},
      {"Merge branch ' \t'\n", std::nullopt},
      {"Merge tag 'v1.0'\n", std::nullopt},
      {" Merge branch 'indented'\n", std::nullopt},
      {"Resolve\nMerge branch 'second-line'\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_message_branch(c.message), c.branch) << c.message;
}

}  // namespace
}  // namespace pelmor::git
