/*
 * Checks how a model's reply about a conflicted file becomes replacements. The parser takes the
 * reply text, the regions of the file and the output mode, and either answers each region once, in
 * region order, or refuses the whole reply with a bare error code. The pairing functions then join
 * the accepted replies to their regions, once for display and once for storage. Region ids are
 * computed by the region parser, so the tests write "A" and "B" and with_ids puts in the real ids.
 */
#include "ai/conflicts/model_conflict_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

using Mode = AiStructuredOutputMode;

// Two regions, whose ids the replies below name as "A" and "B".
std::vector<ConflictRegion> two_regions() {
  // The first conflict has no ancestor section and the second has one, "d\n", so both forms reach
  // the tests that use these regions.
  auto regions = parse_conflict_regions(
      "<<<<<<< HEAD\na\n=======\nb\n>>>>>>> x\nmid\n<<<<<<< HEAD\nc\n|||||||\nd\n=======\ne\n>>>>>>> x\n");
  EXPECT_TRUE(regions);
  return regions.value_or(std::vector<ConflictRegion>{});
}

// `reply` with "A" and "B" replaced by the ids.
std::string with_ids(std::string reply, const std::vector<ConflictRegion>& regions) {
  // Needs at least two regions. The quotes belong to the search text, so only a JSON string that
  // is exactly A or B is replaced, not a letter inside a longer text.
  for (const auto& [name, region] : {std::pair{"\"A\"", &regions[0]}, std::pair{"\"B\"", &regions[1]}}) {
    // Each search starts again from the front, so the loop ends only because a real id differs
    // from the placeholder. The 3 is the length of the quoted name.
    for (std::size_t at = reply.find(name); at != std::string::npos; at = reply.find(name)) {
      reply.replace(at, 3, "\"" + region->id + "\"");
    }
  }
  return reply;
}

// The texts are pasted into the JSON as they are, so a caller must escape them first: a line break
// is written "\\n" in C++ to arrive as the JSON escape \n.
std::string entry(std::string_view id, std::string_view replacement, std::string_view explanation = "why") {
  return R"({"id":")" + std::string(id) + R"(","replacement":")" + std::string(replacement) + R"(","explanation":")" +
         std::string(explanation) + "\"}";
}

TEST(ParseConflictReplacements, AcceptsEveryRegionOnceInAnyOrderAndAnswersInRegionOrder) {
  const auto regions = two_regions();
  // One reply mixes both entry forms: an array in the order id, replacement, explanation, and an
  // object with its keys in any order. Empty replacements and explanations are accepted, and so is
  // white space around the JSON.
  const auto parsed = parse_conflict_replacements(
      with_ids(R"( {"regions":[["B","",""],{"explanation":"x","replacement":"one\n","id":"A"}]} )", regions), regions,
      Mode::json_schema);
  ASSERT_TRUE(parsed) << parsed.error().code.text();
  EXPECT_EQ(*parsed, (std::vector<ModelConflictReplacement>{{regions[0].id, "one\n", "x"}, {regions[1].id, "", ""}}));
  // The outer array stands for the top-level object and its one element for the list of regions.
  // Six equals signs are one short of a conflict separator, so they pass as ordinary text.
  const auto array_form = parse_conflict_replacements(with_ids(R"([[["A","======","a"],["B","b","b"]]])", regions),
                                                      regions, Mode::json_object);
  ASSERT_TRUE(array_form) << array_form.error().code.text();
  EXPECT_EQ((*array_form)[0].replacement, "======");

  // A file without regions is answered by an empty list, which is a success and not a missing
  // answer.
  const auto none = parse_conflict_replacements(R"({"regions":[]})", {}, Mode::json_schema);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ParseConflictReplacements, RefusesRepliesThatDoNotAnswerEachRegionOnceAndCleanly) {
  const auto regions = two_regions();
  const std::string a = entry("A", "x");
  const std::string b = entry("B", "y");
  struct Case {
    std::string label;
    std::string reply;
    AiErrorCode code;
  };
  // The labels describe precedence as well as shape. Shape comes first: the entry with an extra
  // key is malformed although B is missing too. Entries are then checked in reply order, each
  // one's id before its text: A's separator is reported before the unknown C after it, but an
  // unknown C holding "=======" is reported as unknown. A run of seven or more marker characters
  // is refused anywhere in a line.
  const std::vector<Case> cases = {
      {"an extra unknown id", "[[" + a + "," + b + "," + entry("C", "z") + "]]", error_code::unknown_conflict_region},
      {"checked in reply order", "[[" + entry("A", "x\\n=======\\n") + "," + entry("C", "z") + "]]",
       error_code::unresolved_conflict_markers},
      {"an unknown id first", "[[" + entry("C", "=======") + "," + a + "]]", error_code::unknown_conflict_region},
      {"a separator inside a line", "[[" + entry("A", "| ======= |") + "," + b + "]]",
       error_code::unresolved_conflict_markers},
      {"an opening run", "[[" + a + "," + entry("B", "x<<<<<<<") + "]]", error_code::unresolved_conflict_markers},
      {"a closing run", "[[" + a + "," + entry("B", ">>>>>>>>>") + "]]", error_code::unresolved_conflict_markers},
      {"a duplicate", "[[" + a + "," + a + "," + b + "]]", error_code::duplicate_conflict_region},
      {"a missing region", "[[" + a + "]]", error_code::missing_conflict_regions},
      {"an extra key in an entry", R"({"regions":[{"id":"A","replacement":"","explanation":"","confidence":"1"}]})",
       error_code::malformed_structured_output},
      {"an extra key at the top", R"({"regions":[],"note":""})", error_code::malformed_structured_output},
      {"a field given twice", R"({"regions":[{"id":"A","id":"A","replacement":"","explanation":""}]})",
       error_code::malformed_structured_output},
      {"a missing field", R"({"regions":[{"id":"A","replacement":""}]})", error_code::malformed_structured_output},
      {"a null explanation", R"({"regions":[{"id":"A","replacement":"","explanation":null}]})",
       error_code::malformed_structured_output},
      {"an entry of four elements", R"([[["A","","",""]]])", error_code::malformed_structured_output},
      {"the top array with two elements", R"([[],[]])", error_code::malformed_structured_output},
      {"prose before the JSON", "Here you go: [[" + a + "," + b + "]]", error_code::malformed_structured_output},
      {"text after the JSON", "[[" + a + "," + b + "]] done", error_code::malformed_structured_output},
      {"an empty reply", "  ", error_code::malformed_structured_output},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_conflict_replacements(with_ids(c.reply, regions), regions, Mode::json_schema);
    ASSERT_FALSE(parsed) << c.label;
    // Comparing the whole error, not only its code, shows that no detail from the reply is carried
    // along.
    EXPECT_EQ(parsed.error(), ai_error(c.code)) << c.label;
  }
}

TEST(ParseConflictReplacements, StripsALowerCaseJsonFenceOnlyWhenThePromptAlonePromisedTheShape) {
  const auto regions = two_regions();
  const std::string reply = with_ids("[[" + entry("A", "x") + "," + entry("B", "y") + "]]", regions);
  const std::string fenced = "\n```json\n" + reply + "\n```\n";
  EXPECT_TRUE(parse_conflict_replacements(fenced, regions, Mode::prompt_only));
  // The fence needs no line break after its label or before its end.
  EXPECT_TRUE(parse_conflict_replacements("```json" + reply + "```", regions, Mode::prompt_only));
  EXPECT_TRUE(parse_conflict_replacements(reply, regions, Mode::prompt_only));
  // The fenced text that passes above is refused in both JSON modes. Under prompt_only, the label
  // must be exactly "json", the fence must hold something, and only one closing fence is removed:
  // a second one is left behind as text after the JSON.
  const std::vector<std::pair<std::string, Mode>> refused = {
      {fenced, Mode::json_schema},
      {fenced, Mode::json_object},
      {"```JSON\n" + reply + "\n```", Mode::prompt_only},
      {"```\n" + reply + "\n```", Mode::prompt_only},
      {"```json```", Mode::prompt_only},
      {"```json\n" + reply + "\n```\n```", Mode::prompt_only},
  };
  for (const auto& [text, mode] : refused) {
    const auto parsed = parse_conflict_replacements(text, regions, mode);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), ai_error(error_code::malformed_structured_output)) << text;
  }
}

TEST(ConflictPairing, TakesTheSidesFromTheRegionAndTheTextsFromTheReply) {
  const auto regions = two_regions();
  const std::vector<ModelConflictReplacement> replies = {{regions[0].id, "one\n", "first"}, {regions[1].id, "", ""}};
  const auto shown = region_proposals(regions, replies);
  ASSERT_EQ(shown.size(), 2u);
  // A region without an ancestor section shows no ancestor at all, which differs from an ancestor
  // that is empty.
  EXPECT_EQ(shown[0], (AiConflictRegionProposal{.id = regions[0].id,
                                                .original = regions[0].original,
                                                .ours = "a\n",
                                                .theirs = "b\n",
                                                .ancestor = std::nullopt,
                                                .proposed = "one\n",
                                                .explanation = "first"}));
  EXPECT_EQ(shown[1].ancestor, "d\n");
  EXPECT_EQ(shown[1].explanation, "");
  // What is stored keeps the range of the region beside the text, so applying it later does not
  // depend on the model's reply.
  EXPECT_EQ(stored_replacements(regions, replies),
            (std::vector<ConflictReplacement>{{regions[0].id, regions[0].range, "one\n"},
                                              {regions[1].id, regions[1].range, ""}}));
  // A region without a reply is left out; the pairing does not demand an answer for every region.
  EXPECT_EQ(stored_replacements(regions, {replies[0]}).size(), 1u);
}

TEST(ConflictResolutionSchema, IsTheStrictSchemaUnderItsName) {
  const AiResponseSchema schema = conflict_resolution_schema();
  EXPECT_EQ(schema.name, "pelmor_conflict_resolution");
  // The schema is compared as serialised text. Object keys appear in alphabetical order, while the
  // "required" array keeps its own order, so reordering that array fails the test as surely as
  // changing a type.
  EXPECT_EQ(schema.schema.dump(),
            R"({"additionalProperties":false,"properties":{"regions":{"items":{"additionalProperties":false,)"
            R"("properties":{"explanation":{"type":"string"},"id":{"type":"string"},"replacement":{"type":"string"}},)"
            R"("required":["id","replacement","explanation"],"type":"object"},"type":"array"}},)"
            R"("required":["regions"],"type":"object"})");
}

}  // namespace
}  // namespace pelmor::ai
