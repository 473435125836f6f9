/*
 * Checks how an effort capability, a status with an optional list of levels, is read from JSON and
 * TOML and written back. Rows pair an input text with its outcome: "= " and the value as JSON, or
 * the exact text of the failure. The first test goes through the two outcome functions below, the
 * second through the shared row checker, which also covers the array form. The last one goes the
 * other way, from a value to TOML text and back to an equal value.
 */
#include "settings/ai/ai_effort_capability.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_record_outcomes.h"

namespace pelmor::ai {
namespace {

struct CapabilityCase {
  // A whole document in the JSON rows, but only the right-hand side of an assignment in the TOML
  // rows.
  std::string text;
  std::string expected;  // "= " and the value written back as JSON, or the failure's text
};

// The text is parsed into a JSON value before the codec sees it, so malformed JSON throws here
// instead of becoming an outcome.
std::string json_outcome(const std::string& json) {
  const auto read = support::read_json<AiEffortCapability>(nlohmann::json::parse(json));
  return read ? "= " + support::write_json(*read) : read.error();
}

// A bare TOML value is no document, so it is placed under the key `value` and fetched from there.
// Syntax errors get a prefix of their own, which keeps them apart from the codec's refusals.
std::string toml_outcome(const std::string& toml) {
  const auto root = support::parse_toml_text("value = " + toml);
  if (!root) return "syntax: " + root.error();
  AiEffortCapability out;
  const auto read = support::TomlCodec<AiEffortCapability>::read_toml(*root->get("value"), out);
  return read ? "= " + support::write_json(out) : read.error().message;
}

// The keys may come in either order, but the status decides what the levels may be. `supported`
// requires a list, though an empty one will do; `accepted` takes null or no levels at all and
// refuses even an empty list.
TEST(AiEffortCapability, StatusComesFirstAndOnlySupportedTakesLevels) {
  const std::vector<CapabilityCase> json = {
      {R"({"status":"unknown"})", R"(= {"status":"unknown"})"},
      {R"({"status":"unknown","other":[1,{}]})", R"(= {"status":"unknown"})"},
      {R"({"status":{"accepted":null},"levels":null})", R"(= {"status":"accepted"})"},
      {R"({"levels":["High"],"status":"supported"})", R"(= {"status":"supported","levels":["High"]})"},
      {R"({"status":"supported","levels":[]})", R"(= {"status":"supported","levels":[]})"},
      {R"({"status":"supported"})", "missing field `levels`"},
      {"{}", "missing field `status`"},
      {R"({"status":"Supported"})",
       "unknown variant `Supported`, expected one of `unknown`, `accepted`, `unsupported`, `supported`"},
      {R"({"status":"supported","levels":["low"]})",
       "unknown variant `low`, expected one of `Automatic`, `Off`, `ProviderDefault`, `Low`, `Medium`, `High`"},
      {R"({"status":"accepted","levels":[]})",
       "invalid type: sequence, expected unit variant AiEffortCapability::Accepted"},
      {R"("unknown")", R"(invalid type: string "unknown", expected adjacently tagged enum AiEffortCapability)"},
      {"null", "invalid type: null, expected adjacently tagged enum AiEffortCapability"},
  };
  for (const auto& c : json) EXPECT_EQ(json_outcome(c.text), c.expected) << c.text;

  // TOML has no null, so a status given as a one-entry table holds an empty table instead, as in {
  // unsupported = {} }. The date under `extra` shows that an unknown key may hold a type JSON does
  // not have.
  const std::vector<CapabilityCase> toml = {
      {"{ status = 'unknown', extra = 1979-05-27 }", R"(= {"status":"unknown"})"},
      {"{ levels = ['Low', 'Medium'], status = 'supported' }", R"(= {"status":"supported","levels":["Low","Medium"]})"},
      {"{ status = { unsupported = {} } }", R"(= {"status":"unsupported"})"},
      {"{ status = 'accepted', levels = [] }",
       "invalid type: sequence, expected unit variant AiEffortCapability::Accepted"},
      {"{ status = 'supported' }", "missing field `levels`"},
      {"{ levels = [] }", "missing field `status`"},
      {"'unknown'", R"(invalid type: string "unknown", expected adjacently tagged enum AiEffortCapability)"},
  };
  for (const auto& c : toml) EXPECT_EQ(toml_outcome(c.text), c.expected) << c.text;
}

// The pair [status, levels]: the status only as its text, the levels by the status's rule.
TEST(AiEffortCapability, ThePairFormTakesTheStatusTextAndItsLevels) {
  using testing::json_kinds;
  using testing::json_text;
  // The ending shared by the failures that concern the value as a whole, not its status or one of
  // its levels.
  const std::string kind = ", expected adjacently tagged enum AiEffortCapability";
  // A third element splits the forms: JSON refuses the array as too long, while TOML reads the
  // first two and passes over the rest. The duplicate-key rows are limited to JSON text, because a
  // parsed JSON object can hold a key only once.
  testing::expect_rows<AiEffortCapability>({
      {R"(["supported",["Low","Medium"]])", R"(= {"status":"supported","levels":["Low","Medium"]})"},
      {R"(["supported",["High","Low","High"]])", R"(= {"status":"supported","levels":["High","Low","High"]})"},
      {R"(["supported",[]])", R"(= {"status":"supported","levels":[]})"},
      {R"(["unknown",null])", R"(= {"status":"unknown"})", json_kinds},
      {"[]", "invalid length 0" + kind},
      {R"(["unknown"])", "invalid length 1" + kind},
      {R"([{},[]])", "invalid type: map, expected variant identifier"},
      {R"([[],[]])", "invalid type: sequence, expected variant identifier"},
      {R"([{"supported":null},[]])", "invalid type: map, expected variant identifier", json_kinds},
      {R"(["Supported",[]])",
       "unknown variant `Supported`, expected one of `unknown`, `accepted`, `unsupported`, `supported`"},
      {R"(["supported",["low"]])",
       "unknown variant `low`, expected one of `Automatic`, `Off`, `ProviderDefault`, `Low`, `Medium`, `High`"},
      {R"(["supported","High"])", R"(invalid type: string "High", expected a sequence)"},
      {R"(["unknown",[]])", "invalid type: sequence, expected unit variant AiEffortCapability::Unknown"},
      {R"(["supported",["High"],"more"])", "invalid length 3, expected fewer elements in array", json_kinds},
      {R"(["supported",["High"],"more"])", R"(= {"status":"supported","levels":["High"]})", testing::toml_value},
      {R"("supported")", R"(invalid type: string "supported")" + kind},
      {"true", "invalid type: boolean `true`" + kind},
      {R"({"status":"unknown","status":"unknown"})", "duplicate field `status`", json_text},
      {R"({"levels":["Low"],"status":"supported","levels":["Low"]})", "duplicate field `levels`", json_text},
  });
}

// The supported case with no levels matters most here: if the writer dropped the empty list,
// reading would fail with "missing field `levels`".
TEST(AiEffortCapability, WrittenTomlReadsBack) {
  for (const AiEffortCapability& capability :
       {AiEffortCapability{}, AiEffortCapability{.status = AiEffortStatus::unsupported},
        AiEffortCapability{.status = AiEffortStatus::supported, .levels = {}},
        AiEffortCapability{.status = AiEffortStatus::supported,
                           .levels = {AiReasoningPreference::low, AiReasoningPreference::high}}}) {
    support::TomlWriter writer;
    // The path {"effort"} becomes the key that the value is fetched by after parsing.
    support::TomlCodec<AiEffortCapability>::write_toml(writer, {"effort"}, capability);
    const auto text = writer.take();
    ASSERT_TRUE(text);
    const auto root = support::parse_toml_text(*text);
    ASSERT_TRUE(root) << *text;
    // A fresh value in each round, so nothing carries over from the capability read before.
    AiEffortCapability read;
    ASSERT_TRUE(support::TomlCodec<AiEffortCapability>::read_toml(*root->get("effort"), read)) << *text;
    EXPECT_EQ(read, capability) << *text;
  }
}

}  // namespace
}  // namespace pelmor::ai
