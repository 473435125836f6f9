/*
 * Pins how NUL-separated name-status text from git becomes ChangedPath values, and which of a
 * change's paths are then diffed and shown. A rename or copy status takes the next two pieces as
 * old and new path, the other statuses used here take one.
 */
#include "ai/repository/changed_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

using namespace std::string_literals;

TEST(ParseNameStatus, ReadsRenamesCopiesAndPlainChangesInGitsOrder) {
  const auto changes = parse_name_status("R100\0old\0new\0M\0file\0"s);
  ASSERT_TRUE(changes);
  EXPECT_EQ(*changes, (std::vector<ChangedPath>{{"R100", {"old", "new"}}, {"M", {"file"}}}));
  EXPECT_EQ(parse_name_status(""s), std::vector<ChangedPath>{});
  // Empty pieces add nothing.
  EXPECT_EQ(parse_name_status("A\0\0a b\0\0"s), (std::vector<ChangedPath>{{"A", {"a b"}}}));
}

TEST(ParseNameStatus, AStatusWithoutItsPathsOrTextThatIsNotUtf8Fails) {
  // The s suffix keeps the embedded NULs. "M\0a\0C090\0" starts with a complete record and still
  // fails, so a caller gets no partial list.
  for (const std::string& output : {"M\0"s, "R100\0old\0"s, "M\0a\0C090\0"s, "M\0\xFF\0"s, "\xC3\0a\0"s}) {
    const auto changes = parse_name_status(output);
    ASSERT_FALSE(changes);
    EXPECT_EQ(changes.error(), ai_error(error_code::git_failed));
  }
}

TEST(ChangedPath, ACopyDiffsItsNewPathAndARenameBoth) {
  const ChangedPath copy{"C090", {"a", "b"}};
  const ChangedPath rename{"R100", {"a", "b"}};
  const ChangedPath modified{"M", {"a"}};
  // begin() and end() come from separate calls, so diff_paths() has to view storage that the
  // change itself owns.
  EXPECT_EQ(std::vector<std::string>(copy.diff_paths().begin(), copy.diff_paths().end()),
            std::vector<std::string>{"b"});
  EXPECT_EQ(std::vector<std::string>(rename.diff_paths().begin(), rename.diff_paths().end()),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(modified.diff_paths().size(), 1U);
  EXPECT_EQ(rename.label(), "a -> b");
  EXPECT_EQ(modified.label(), "a");
}

}  // namespace
}  // namespace pelmor::ai
