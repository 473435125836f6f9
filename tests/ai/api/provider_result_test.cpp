/*
 * Checks the helpers that choose a reasoning effort and read provider replies. The readers work on
 * parsed JSON of uncertain shape and answer with an empty optional or a null pointer when a value
 * is missing or of the wrong type, so the tables mix good shapes with broken ones. The last test
 * checks which parts of a result are carried into its metadata.
 */
#include "ai/api/provider_result.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pelmor::ai {
namespace {

using nlohmann::json;
using Pref = AiReasoningPreference;
using Kind = AiRequestKind;

TEST(EffortFor, FollowsThePreferenceThenWhatTheModelIsKnownToTake) {
  const AiEffortCapability unknown{};
  const AiEffortCapability accepted{AiEffortStatus::accepted, {}};
  const AiEffortCapability unsupported{AiEffortStatus::unsupported, {}};
  const AiEffortCapability only_high{AiEffortStatus::supported, {Pref::high}};
  const AiEffortCapability low_medium{AiEffortStatus::supported, {Pref::low, Pref::medium}};
  // An explicit preference ignores the capability: low is sent even to a model marked unsupported.
  // Automatic first picks an effort by request kind, such as low for a commit message and medium
  // for conflict resolution, then checks it. Unknown and accepted let it through, unsupported
  // drops it, and supported needs it in the list. Writing on OpenRouter picks "none", which is not
  // in {low, medium}, so nothing is sent.
  const struct {
    Pref preference;
    AiProvider provider;
    Kind kind;
    AiEffortCapability capability;
    std::optional<std::string> effort;
  } cases[] = {
      {Pref::off, AiProvider::open_ai, Kind::commit_message, unsupported, "none"},
      {Pref::provider_default, AiProvider::open_ai, Kind::commit_message, accepted, std::nullopt},
      {Pref::low, AiProvider::open_ai, Kind::writing, unsupported, "low"},
      {Pref::medium, AiProvider::claude, Kind::writing, unknown, "medium"},
      {Pref::high, AiProvider::open_ai, Kind::connection_test, only_high, "high"},
      {Pref::automatic, AiProvider::open_ai, Kind::commit_message, unknown, "low"},
      {Pref::automatic, AiProvider::open_ai, Kind::connection_test, accepted, "low"},
      {Pref::automatic, AiProvider::open_router, Kind::writing, unknown, "none"},
      {Pref::automatic, AiProvider::open_router, Kind::conflict_resolution, accepted, "medium"},
      {Pref::automatic, AiProvider::open_ai, Kind::conflict_resolution, unsupported, std::nullopt},
      {Pref::automatic, AiProvider::open_ai, Kind::commit_message, only_high, std::nullopt},
      {Pref::automatic, AiProvider::open_ai, Kind::commit_message, low_medium, "low"},
      {Pref::automatic, AiProvider::open_ai, Kind::conflict_resolution, low_medium, "medium"},
      {Pref::automatic, AiProvider::open_router, Kind::writing, low_medium, std::nullopt},
  };
  for (const auto& c : cases) {
    EffectiveAiConfiguration config;
    config.reasoning_preference = c.preference;
    config.provider = c.provider;
    config.effort_capability = c.capability;
    EXPECT_EQ(effort_for(config, c.kind), c.effort) << static_cast<int>(c.preference) << " " << static_cast<int>(c.kind)
                                                    << " " << static_cast<int>(c.capability.status);
  }
}

TEST(ReplyTexts, TakeTheTextPartsAndSkipTheRest) {
  // A plain string is returned even when empty, but an array whose parts join to nothing gives no
  // text. Within a part, a "text" that is not a string falls back to "content", so
  // {"text":1,"content":"c"} yields "c". A lone object is not read as a part.
  const struct {
    json value;
    std::optional<std::string> text;
  } contents[] = {
      {"plain", "plain"},
      {"", ""},
      {json::array({{{"text", "a"}}, {{"text", "b"}}}), "ab"},
      {json::array({{{"text", 1}, {"content", "c"}}, {{"other", "x"}}, 5, {{"content", "d"}}}), "cd"},
      {json::array(), std::nullopt},
      {json::array({{{"text", ""}}}), std::nullopt},
      {json::object({{"text", "a"}}), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : contents) EXPECT_EQ(response_text(c.value), c.text) << c.value;

  // Only parts of type output_text count, joined across all output items: a and b from the second
  // item and c from the last make "abc". The reasoning text, the refusal and the item whose
  // content is a string are passed over.
  const struct {
    json reply;
    std::optional<std::string> text;
  } replies[] = {
      {json::parse(R"({"output":[{"type":"reasoning","content":[{"type":"reasoning_text","text":"no"}]},
                     {"content":[{"type":"output_text","text":"a"},{"type":"refusal","text":"r"},
                     {"type":"output_text","text":"b"}]},{"content":"x"},{"content":[{"type":"output_text","text":"c"}]}]})"),
       "abc"},
      {json::parse(R"({"output":[{"content":[{"type":"output_text","text":2}]}]})"), std::nullopt},
      {json::parse(R"({"output":{}})"), std::nullopt},
      {json::parse(R"({"output_text":"a"})"), std::nullopt},
      {json::parse(R"([1])"), std::nullopt},
  };
  for (const auto& c : replies) EXPECT_EQ(responses_output_text(c.reply), c.text) << c.reply;

  // The object is const, and operator[] on a const json is undefined for an absent key, so each
  // key used below must be in this literal.
  const json numbers = json::parse(R"({"s":"gen-1","i":42,"n":-3,"f":1.5,"b":true,"z":null,"o":{}})");
  EXPECT_EQ(string_number(&numbers["s"]), "gen-1");
  EXPECT_EQ(string_number(&numbers["i"]), "42");
  EXPECT_EQ(string_number(&numbers["n"]), "-3");
  EXPECT_EQ(string_number(&numbers["f"]), "1.5");
  EXPECT_EQ(string_number(&numbers["b"]), std::nullopt);
  EXPECT_EQ(string_number(&numbers["z"]), std::nullopt);
  EXPECT_EQ(string_number(&numbers["o"]), std::nullopt);
  // A null pointer is accepted, so the result of a lookup that found nothing can be passed on
  // directly.
  EXPECT_EQ(string_number(nullptr), std::nullopt);
}

TEST(ReplyReading, JsonAtFollowsNamesAndIndexes) {
  const json reply = json::parse(R"({"a":{"b":[10,{"c":null}],"":1},"n":-1,"f":2.0,"u":7,"s":"7"})");
  // "/a/" names the empty key inside a and so finds 1. An index with a leading zero, a step into a
  // number and a pointer without its first slash find nothing.
  const struct {
    const char* pointer;
    const char* value;  // nullptr: nothing there
  } cases[] = {{"", nullptr},       {"/a/b/0", "10"},     {"/a/b/1/c", "null"}, {"/a/", "1"},   {"/a/b/2", nullptr},
               {"/a/b/x", nullptr}, {"/a/b/01", nullptr}, {"/u/0", nullptr},    {"a", nullptr}, {"/missing", nullptr}};
  for (const auto& [pointer, value] : cases) {
    const json* found = json_at(reply, pointer);
    if (std::string_view(pointer).empty()) {
      // The empty pointer must give the document itself, so addresses are compared. Its nullptr in
      // the table is not used.
      EXPECT_EQ(found, &reply);
      continue;
    }
    // This has to stop the test on a mismatch: a value found where none is expected would
    // otherwise be compared with a null char pointer.
    ASSERT_EQ(found != nullptr, value != nullptr) << pointer;
    if (found != nullptr) {
      // The dumped text tells a JSON null, "null", from an absent value, nullptr.
      EXPECT_EQ(found->dump(), value) << pointer;
    }
  }
  EXPECT_EQ(unsigned_at(reply, "/u"), 7u);
  // json(0) holds a signed integer, unlike the parsed 7, and is still accepted because it is not
  // negative.
  EXPECT_EQ(unsigned_at(json(0), ""), 0u);
  // 2.0 is refused although it is whole: the stored type decides, not the value.
  for (const char* pointer : {"/n", "/f", "/s", "/a", "/missing"}) EXPECT_EQ(unsigned_at(reply, pointer), std::nullopt);
}

TEST(ProviderResult, MetadataLeavesTheTextAndTheTruncationBehind) {
  ProviderResult result;
  result.usage.input_tokens = 3;
  result.usage.cost = 0.5;
  result.text = "reply";
  result.request_id = "req";
  result.generation_id = "gen";
  result.routed_provider = "up";
  result.routed_model = "model";
  result.finish_reason = "length";
  result.response_bytes = 99;
  result.truncated = true;
  // Filled by hand and without text or truncated. A field that metadata() failed to copy would
  // keep its default and break the comparison.
  AiProviderResponseMetadata expected;
  expected.usage = result.usage;
  expected.request_id = "req";
  expected.generation_id = "gen";
  expected.routed_provider = "up";
  expected.routed_model = "model";
  expected.finish_reason = "length";
  expected.response_bytes = 99;
  EXPECT_EQ(result.metadata(), expected);
}

}  // namespace
}  // namespace pelmor::ai
