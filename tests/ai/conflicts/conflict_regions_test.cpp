/*
 * Feeds hand-written conflict texts to parse_conflict_regions and compares what comes back: the
 * sides, the byte range, the surrounding context and the id of a region, or the error for a text
 * that yields none. Tests of accepted text go through parse(), which reports a failure and hands
 * back an empty list, while the tests of refusals call the parser directly to look at its error.
 * The last test covers marker_line, the check of a single line.
 */
#include "ai/conflicts/conflict_regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/crypto.h"

namespace pelmor::ai {
namespace {

// 39 bytes in five lines: 13 + 2 + 8 + 2 + 14. The ranges and ids expected below follow from that
// size.
const std::string basic = "<<<<<<< HEAD\nA\n=======\nB\n>>>>>>> other\n";

// A refused text is reported without ending the test, and the caller gets an empty vector. Callers
// therefore assert the size before they index the result.
std::vector<ConflictRegion> parse(const std::string& text) {
  auto regions = parse_conflict_regions(text);
  EXPECT_TRUE(regions) << text << ": " << regions.error().code.text();
  return regions.value_or(std::vector<ConflictRegion>{});
}

// Both ends are included, so numbered_lines(9, 20) is twelve lines. Each line from 1 to 9 takes
// seven bytes.
std::string numbered_lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(ParseConflictRegions, CutsARegionIntoItsSides) {
  struct Case {
    std::string label;
    std::string text;
    std::string ours;
    std::string theirs;
    std::optional<std::string> ancestor;
  };
  // The length of the opening marker sets the length of the others: after nine '<', a line of
  // seven '=' belongs to the side and nine '=' separate. An ancestor marker with nothing below it
  // gives an empty string, whereas a region without that marker gives nullopt.
  const std::vector<Case> cases = {
      {"two sides", basic, "A\n", "B\n", std::nullopt},
      {"an ancestor", "<<<<<<< HEAD\nA\n||||||| base\nC\n=======\nB\n>>>>>>> other\n", "A\n", "B\n", "C\n"},
      {"an empty ancestor", "<<<<<<< HEAD\nA\n|||||||\n=======\nB\n>>>>>>> other\n", "A\n", "B\n", ""},
      {"nine-character markers", "<<<<<<<<< HEAD\nA\n=======\n=========\nB\n>>>>>>>>> other\n", "A\n=======\n", "B\n",
       std::nullopt},
      {"bare seven-character markers", "<<<<<<<\nA\n=======\nB\n>>>>>>>\n", "A\n", "B\n", std::nullopt},
      {"a tab before the label", "<<<<<<<\tHEAD\nA\n=======\nB\n>>>>>>>\tother\n", "A\n", "B\n", std::nullopt},
      {"a no-break space before the label", "<<<<<<<\u00a0HEAD\nA\n=======\nB\n>>>>>>>\n", "A\n", "B\n", std::nullopt},
      {"carriage returns kept", "<<<<<<< HEAD\r\nA\r\n=======\r\nB\r\n>>>>>>> other\r\n", "A\r\n", "B\r\n",
       std::nullopt},
      {"empty sides", "<<<<<<< HEAD\n=======\n>>>>>>> other", "", "", std::nullopt},
      {"a closing line without line feed", "<<<<<<< HEAD\nA\n=======\nB\n>>>>>>> other", "A\n", "B\n", std::nullopt},
      {"seven '<' then a letter is text", "<<<<<<<x\n<<<<<<< HEAD\nA\n=======\nB\n>>>>>>> other\n", "A\n", "B\n",
       std::nullopt},
      {"lines of fewer markers are content", "<<<<<<< HEAD\n======\n>>>>>>\n=======\n||||||\n>>>>>>> other\n",
       "======\n>>>>>>\n", "||||||\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto regions = parse(c.text);
    // The label is what tells the cases apart in a failure. A wrong count ends the whole test
    // here, so the cases after it do not run.
    ASSERT_EQ(regions.size(), 1u) << c.label;
    EXPECT_EQ(regions[0].ours, c.ours) << c.label;
    EXPECT_EQ(regions[0].theirs, c.theirs) << c.label;
    EXPECT_EQ(regions[0].ancestor, c.ancestor) << c.label;
  }
}

TEST(ParseConflictRegions, TheOriginalAndItsRangeCoverTheMarkerLines) {
  const auto whole = parse(basic);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].original, basic);
  EXPECT_EQ(whole[0].range, (ByteRange{0, basic.size()}));
  EXPECT_EQ(whole[0].context, basic);

  const std::string text = "before\n" + basic + "after";
  const auto inside = parse(text);
  ASSERT_EQ(inside.size(), 1u);
  // "before\n" is 7 bytes, so the region covers bytes 7 to 46, with the end exclusive.
  EXPECT_EQ(inside[0].range, (ByteRange{7, 7 + basic.size()}));
  EXPECT_EQ(text.substr(inside[0].range.start, inside[0].range.end - inside[0].range.start), inside[0].original);
  // The unfinished last line "after" counts as context too, although no line feed ends it.
  EXPECT_EQ(inside[0].context, text);
}

TEST(ParseConflictRegions, RefusesMalformedMarkers) {
  // A run of marker characters in a place where no such marker may stand refuses the whole text,
  // even when a well-formed region comes before or after it. The ten '=' show the price: a plain
  // heading underline is refused as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a separator with a trailing space", "<<<<<<< HEAD\nA\n======= \nB\n>>>>>>> other\n"},
      {"no separator", "<<<<<<< HEAD\nA\n>>>>>>> other\n"},
      {"opened on the last line", "text\n<<<<<<< HEAD\n"},
      {"never closed", "<<<<<<< HEAD\nA\n=======\nB\n"},
      {"a nested opener", "<<<<<<< HEAD\nA\n<<<<<<<\n=======\nB\n>>>>>>> other\n"},
      {"a longer nested opener", "<<<<<<< HEAD\nA\n<<<<<<<<<< x\n=======\nB\n>>>>>>> other\n"},
      {"a second separator", "<<<<<<< HEAD\nA\n=======\nB\n=======\n>>>>>>> other\n"},
      {"a second ancestor marker", "<<<<<<< HEAD\n||||||| a\n||||||| b\n=======\n>>>>>>> other\n"},
      {"an ancestor marker after the separator", "<<<<<<< HEAD\nA\n=======\n||||||| base\n>>>>>>> other\n"},
      {"an underline of ten '=' outside a region", "Title\n==========\ntext\n"},
      {"a stray closing marker", basic + ">>>>>>> late\n"},
      {"a stray ancestor marker", "|||||||\n" + basic},
  };
  for (const auto& [label, text] : cases) {
    const auto regions = parse_conflict_regions(text);
    // Reading error() of a result that holds a value is undefined, hence the assertion first.
    ASSERT_FALSE(regions) << label;
    EXPECT_EQ(regions.error(), ai_error(error_code::malformed_conflict)) << label;
  }
}

TEST(ParseConflictRegions, ATextWithoutRegionsHasNoMarkers) {
  // Runs that are too short, or that run straight into a letter, are ordinary text. Such a file
  // has nothing to resolve, which is a different error from broken markers.
  for (const std::string text : {"", "plain\ntext\n", "\n\n", "<<<<<<<x\n", "<<<<<< six\n======\n"}) {
    const auto regions = parse_conflict_regions(text);
    ASSERT_FALSE(regions) << text;
    EXPECT_EQ(regions.error(), ai_error(error_code::no_conflict_markers)) << text;
  }
}

TEST(ParseConflictRegions, ContextReachesTwelveLinesAndStopsAtTheFileEnds) {
  const std::string head = numbered_lines(1, 20);
  const std::string tail = numbered_lines(21, 40);
  const auto far = parse(head + basic + tail);
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].context, numbered_lines(9, 20) + basic + numbered_lines(21, 32));

  const auto near = parse(numbered_lines(1, 2) + basic + numbered_lines(3, 6));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].context, numbered_lines(1, 2) + basic + numbered_lines(3, 6));

  // Two regions five lines apart each show the other, markers and all.
  const std::string second = "<<<<<<< HEAD\nC\n=======\nD\n>>>>>>> other\n";
  // The five lines between and the five lines of the other region make ten, within the twelve, so
  // both contexts are the whole text. The second region starts at 39 + 5 * 7 = 74.
  const std::string text = basic + numbered_lines(1, 5) + second;
  const auto both = parse(text);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].context, text);
  EXPECT_EQ(both[1].context, text);
  EXPECT_EQ(both[1].ours, "C\n");
  EXPECT_EQ(both[1].range.start, basic.size() + numbered_lines(1, 5).size());
}

TEST(ParseConflictRegions, TheIdIsTheDigestOfTheRangeAndTheOriginal) {
  const auto first = parse(basic);
  ASSERT_EQ(first.size(), 1u);
  // The digest is taken over "0:39:" followed by the region's bytes; as hex it is 64 characters
  // long.
  EXPECT_EQ(first[0].id, support::hex_lower(support::sha256("0:" + std::to_string(basic.size()) + ":" + basic)));
  EXPECT_EQ(first[0].id.size(), 64u);
  EXPECT_EQ(parse(basic)[0].id, first[0].id);
  // Two bytes in front move the range to 2 and 41. The region's text is the same but the id is
  // not, so an id holds only for the file as it was parsed.
  const auto moved = parse(" \n" + basic);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].original, first[0].original);
  EXPECT_NE(moved[0].id, first[0].id);
}

// The run must have exactly the given length, and a label must be set off by white space, for
// which the wide space U+3000 also serves. With labels disallowed, nothing may follow the run.
TEST(MarkerLine, TakesExactlyTheLengthAndALabelOnlyWhereAllowed) {
  EXPECT_TRUE(marker_line("=======", '=', 7, false));
  EXPECT_FALSE(marker_line("======= x", '=', 7, false));
  EXPECT_FALSE(marker_line("========", '=', 7, false));
  EXPECT_FALSE(marker_line("======", '=', 7, false));
  EXPECT_TRUE(marker_line(">>>>>>> label", '>', 7, true));
  EXPECT_TRUE(marker_line(">>>>>>>\u3000label", '>', 7, true));
  EXPECT_FALSE(marker_line(">>>>>>>label", '>', 7, true));
  EXPECT_FALSE(marker_line(">>>>>>>> label", '>', 7, true));
  EXPECT_TRUE(marker_line(">>>>>>>>> label", '>', 9, true));
  EXPECT_FALSE(marker_line("", '>', 7, true));
}

}  // namespace
}  // namespace pelmor::ai
