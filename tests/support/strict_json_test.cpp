/*
 * Checks the strict JSON parser by comparing text with text. Each table pairs an input with the
 * result of outcome(), which turns both success and failure into one string. The options under
 * test are the nesting limit and the paths of objects in which a later equal key replaces the
 * earlier one; elsewhere a repeated key is an error.
 */
#include "strict_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pelmor::support {
namespace {

// The document read back as compact JSON, or the failure's text.
std::string outcome(std::string_view text, const StrictJsonOptions& options = {}) {
  // The "= " prefix keeps a parsed document apart from an error message, so one expected string
  // can stand for either result.
  auto document = parse_strict_json(text, options);
  if (!document) return document.error();
  return "= " + document->dump();
}

TEST(StrictJson, RefusesRepeatedKeysAtAnyDepthAndAnythingAfterTheValue) {
  // An empty expected string marks a syntax error, for which the loop looks only for "parse error"
  // in the message rather than fixing its full wording.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a":1,"b":[{"c":2}]})", R"(= {"a":1,"b":[{"c":2}]})"},
      {R"({"a":1,"a":1})", "duplicate field `a`"},
      {R"({"a":{"b":1,"b":2}})", "duplicate field `b`"},
      {R"([{"a":1},{"a":1,"a":2}])", "duplicate field `a`"},
      // Equal keys in different objects are no repetition.
      {R"([{"a":1},{"a":2}])", R"(= [{"a":1},{"a":2}])"},
      {" {} \n\t", "= {}"},
      {"{} x", ""},
      {"{}{}", ""},
      {"[[[[]]]]", "nesting deeper than 3 levels"},
  };
  for (const auto& [text, expected] : cases) {
    // Arrays and objects both count towards the depth: the first case nests object, list, object
    // and passes with 3, while "[[[[]]]]" has four levels and is refused.
    const std::string got = outcome(text, {.max_depth = 3});
    if (expected.empty()) {
      EXPECT_NE(got.find("parse error"), std::string::npos) << text << ": " << got;
    } else {
      EXPECT_EQ(got, expected) << text;
    }
  }
}

TEST(StrictJson, TheMapsOnTheGivenPathsKeepTheLastOfEqualKeys) {
  // One path with one key, counted from the root. An "instances" below "other" or inside a list
  // therefore does not match, and its repeated key is still refused.
  const StrictJsonOptions options{.later_key_wins_at = {{{"instances"}}}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"instances":{"x":1,"y":2,"x":3}})", R"(= {"instances":{"x":3,"y":2}})"},
      // Only that object: not its members, not its parent, not an object of that name elsewhere.
      {R"({"instances":{"x":{"a":1,"a":2}}})", "duplicate field `a`"},
      {R"({"instances":{},"instances":{}})", "duplicate field `instances`"},
      {R"({"other":{"instances":{"x":1,"x":2}}})", "duplicate field `x`"},
      {R"([{"instances":{"x":1,"x":2}}])", "duplicate field `x`"},
      {R"({"list":[1],"instances":{"x":1,"x":2}})", R"(= {"instances":{"x":2},"list":[1]})"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text, options), expected) << text;
  // A path without steps names the root object itself, so the second "k" wins there.
  EXPECT_EQ(outcome(R"({"k":1,"k":2})", {.later_key_wins_at = {{}}}), R"(= {"k":2})");
}

// Several paths at once, one through every element of a list; the objects beside and inside the
// maps still refuse a repeated key.
TEST(StrictJson, APathThroughAListReachesTheMapInEveryElement) {
  // The first path names one map, the second a "headers" map in each element of the list
  // "profiles". The element step matches list entries only: with "profiles" as an object holding
  // "x", or with a list nested in the list, the repeated "h" is refused.
  const StrictJsonOptions options{
      .later_key_wins_at = {{{"a"}, {"modes"}}, {{"a"}, {"profiles"}, each_element, {"headers"}}}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a":{"modes":{"k":1,"k":2}}})", R"(= {"a":{"modes":{"k":2}}})"},
      {R"({"a":{"profiles":[{"headers":{"h":1,"h":2}},{"headers":{"h":3,"h":4}}]}})",
       R"(= {"a":{"profiles":[{"headers":{"h":2}},{"headers":{"h":4}}]}})"},
      {R"({"a":{"profiles":[{"headers":{},"headers":{}}]}})", "duplicate field `headers`"},
      {R"({"a":{"profiles":[{"other":{"h":1,"h":2}}]}})", "duplicate field `h`"},
      {R"({"a":{"profiles":[[{"headers":{"h":1,"h":2}}]]}})", "duplicate field `h`"},
      {R"({"a":{"profiles":{"x":{"headers":{"h":1,"h":2}}}}})", "duplicate field `h`"},
      {R"({"a":{"modes":{"k":{"v":1,"v":2}}}})", "duplicate field `v`"},
      {R"({"a":{"headers":{"h":1,"h":2}}})", "duplicate field `h`"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text, options), expected) << text;
}

TEST(StrictJson, RefusesIllFormedUtf8InStrings) {
  // C3 opens a two-byte sequence, and 28 is no continuation byte, so the string is ill-formed. C3
  // A9 is a complete sequence and comes back unchanged.
  EXPECT_NE(outcome("\"a\xC3\x28\"").find("parse error"), std::string::npos);
  EXPECT_EQ(outcome("\"\xC3\xA9\""), "= \"\xC3\xA9\"");
}

}  // namespace
}  // namespace pelmor::support
