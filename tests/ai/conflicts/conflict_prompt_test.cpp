/*
 * Compares the prompt built from parsed conflict regions with its full expected text, down to the
 * blank lines, and checks what is left when there are no regions.
 */
#include "ai/conflicts/conflict_prompt.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::ai {
namespace {

TEST(BuildConflictPrompt, RendersEveryRegionWithItsContextAndSides) {
  const std::string text =
      "keep\n<<<<<<< HEAD\nA\n=======\nB\n>>>>>>> other\nmid\n<<<<<<< HEAD\nC\n|||||||\n=======\nD\n>>>>>>> x\n";
  // The first region has no ancestor section; the second has one with nothing in it. The prompt
  // must keep the two apart.
  const auto regions = parse_conflict_regions(text);
  ASSERT_TRUE(regions);
  ASSERT_EQ(regions->size(), 2u);
  const std::string& first = (*regions)[0].id;
  const std::string& second = (*regions)[1].id;

  // Region ids come from the parser, so the expected text below is put together around them.
  const std::string prompt = build_conflict_prompt("src/./a b.txt", "merge", *regions);
  // The path as given; the context, not the original; an empty ancestor shown empty, a missing
  // one as "Not available.".
  const std::string expected =
      "Path: src/./a b.txt\nGit operation: merge\n\n"
      "Region ID: " +
      first + "\nOriginal with context:\n" + text +
      "\n\n"
      "Ours:\nA\n\n\nAncestor:\nNot available.\n\nTheirs:\nB\n\n\n"
      "Region ID: " +
      second + "\nOriginal with context:\n" + text +
      "\n\n"
      "Ours:\nC\n\n\nAncestor:\n\n\nTheirs:\nD\n\n\n"
      "Return only JSON matching this shape: "
      R"({"regions":[{"id":"the exact region ID","replacement":"resolved text",)"
      R"("explanation":"brief rationale"}]}. Include every region exactly once.)";
  EXPECT_EQ(prompt, expected);
  EXPECT_TRUE(prompt.ends_with(conflict_prompt_instruction));
  // Without regions the header and the closing instruction remain.
  EXPECT_EQ(build_conflict_prompt("f", "unmerged index", {}),
            "Path: f\nGit operation: unmerged index\n\n" + std::string(conflict_prompt_instruction));
}

}  // namespace
}  // namespace pelmor::ai
