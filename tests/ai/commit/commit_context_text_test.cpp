/*
 * Pins the exact text of a request for a commit message, and the cutting of long text into pieces.
 * One renderer ends with the staged diff; the other puts change summaries in its place and
 * shortens long lists. Both are fed from the same small context, which the tests then alter. Whole
 * layouts are compared, so a changed word or blank line in the wording fails here.
 */
#include "ai/commit/commit_context_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

CommitContext small_context() {
  CommitContext context;
  context.branch = "main";
  context.staged_files = "M\tsrc/app.cpp";
  context.excluded_files = {".env"};
  context.recent_messages = "Add the cache";
  context.staged_diff = "diff --git a/src/app.cpp b/src/app.cpp\n+x\n";
  return context;
}

// Only the number of excluded files reaches the text: ".env" is counted as 1 and its name does not
// appear. An unset subject limit reads "Disabled", and an empty existing message reads "None.".
TEST(RenderCommitContext, LaysOutTheFixtureExactly) {
  EXPECT_EQ(render_commit_context(small_context()),
            "Protected changes omitted: 1\nBranch: main\nWorkflow: normal commit\nSubject limit: Disabled\n"
            "Existing Git-provided or user message:\nNone.\n\nStaged files:\nM\tsrc/app.cpp\n\n"
            "Recent commit messages for style:\nAdd the cache\n\nStaged diff:\ndiff --git a/src/app.cpp "
            "b/src/app.cpp\n+x\n\n\nNow return only the commit message. Do not review or explain the changes.");
  // A limit of 50 shows up twice, in the header and in the closing instruction, which has no such
  // sentence when the limit is unset.
  CommitContext amended = small_context();
  amended.subject_limit = 50;
  amended.workflow = AiCommitWorkflow::amend;
  amended.existing_message = "Old subject";
  amended.excluded_files.clear();
  EXPECT_EQ(render_commit_context(amended),
            "Protected changes omitted: 0\nBranch: main\nWorkflow: amended commit\nSubject limit: 50\n"
            "Existing Git-provided or user message:\nOld subject\n\nStaged files:\nM\tsrc/app.cpp\n\n"
            "Recent commit messages for style:\nAdd the cache\n\nStaged diff:\ndiff --git a/src/app.cpp "
            "b/src/app.cpp\n+x\n\n\nNow return only the commit message. Keep its subject to no more than 50 "
            "characters. Do not review or explain the changes.");
}

TEST(RenderSummaryContext, PutsSummariesInPlaceOfTheDiffAndCutsLongLists) {
  CommitContext context = small_context();
  EXPECT_EQ(render_summary_context(context, {"one", "two"}),
            "Protected changes omitted: 1\nBranch: main\nWorkflow: normal commit\nSubject limit: Disabled\n"
            "Existing Git-provided or user message:\nNone.\n\nStaged files:\nM\tsrc/app.cpp\n\n"
            "Recent commit messages for style:\nAdd the cache\n\nStaged change summaries:\none\n\ntwo\n\n"
            "Now return only the commit message. Do not review or explain the changes.");

  // Takes what lies between the two headings, so a test can compare the list alone. Both headings
  // must be present and the list must not contain the second one itself.
  const auto staged_files_of = [](const std::string& rendered) {
    const std::string start = "Staged files:\n";
    const auto from = rendered.find(start) + start.size();
    return rendered.substr(from, rendered.find("\n\nRecent commit") - from);
  };
  context.staged_files = std::string(1537, 'f');
  // The marker with its line feed takes 12 bytes and counts towards the limit: 1,537 bytes is one
  // too many for 1,536, so 1,524 bytes of the list are left.
  EXPECT_EQ(staged_files_of(render_summary_context(context, {})), std::string(1524, 'f') + "\n[truncated]");
  // Byte 1,524 inside a two-byte character: the cut moves back before it.
  context.staged_files = std::string(1523, 'f') + "\xC3\xA9" + std::string(20, 'g');
  EXPECT_EQ(staged_files_of(render_summary_context(context, {})), std::string(1523, 'f') + "\n[truncated]");
  // Exactly at the limit nothing is cut and no marker is added.
  context.staged_files = std::string(1536, 'f');
  EXPECT_EQ(staged_files_of(render_summary_context(context, {})), context.staged_files);

  context.recent_messages = std::string(2049, 'r');
  const std::string rendered = render_summary_context(context, {});
  // Recent messages have a larger limit: 2,036 bytes and the 12 of the marker make 2,048.
  EXPECT_NE(rendered.find(std::string(2036, 'r') + "\n[truncated]\n\nStaged change summaries:"), std::string::npos);
}

TEST(SplitText, CutsAfterTheLastLineFeedThatFitsAndNeverInsideACharacter) {
  // Nine bytes would reach the first "c", so the cut goes back to just after the second line feed,
  // at byte 8. The line feed stays with the piece it ends.
  EXPECT_EQ(split_text("aaa\nbbb\nccc", 9), (std::vector<std::string>{"aaa\nbbb\n", "ccc"}));
  EXPECT_EQ(split_text("0123456789", 4), (std::vector<std::string>{"0123", "4567", "89"}));
  // Empty text gives no pieces, not one empty piece.
  EXPECT_EQ(split_text("", 4), std::vector<std::string>{});
  EXPECT_EQ(split_text("abc", 4), std::vector<std::string>{"abc"});
  // The three-byte character would end at byte 5, past the limit of 4, so it moves whole to the
  // next piece.
  EXPECT_EQ(split_text("ab\xE2\x82\xAC", 4), (std::vector<std::string>{"ab", "\xE2\x82\xAC"}));
  EXPECT_EQ(split_text("\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", 5),
            (std::vector<std::string>{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80x"}));
  // Below the width of a character the split still ends, one whole character a piece.
  EXPECT_EQ(split_text("\xE2\x82\xAC\xE2\x82\xAC", 2), (std::vector<std::string>{"\xE2\x82\xAC", "\xE2\x82\xAC"}));
}

}  // namespace
}  // namespace pelmor::ai
