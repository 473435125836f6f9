/*
 * Covers the conversion of OpenRouter's JSON into AiModelInfo, first for a single catalogue entry
 * and then for an endpoint reply whose endpoints are folded into one model. The last three tests
 * take the helpers one by one: choosing the structured output mode, keeping the lower price and
 * adding a text once. Throughout, a member of the wrong type costs its own field and not the whole
 * model; only a missing string id or endpoints array makes the result fail.
 */
#include "ai/providers/openrouter/open_router_model.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelmor::ai::openrouter {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

AiModelInfo normalised(const char* text) {
  // EXPECT_TRUE does not end the function, so value_or supplies a blank model after a failure
  // instead of dereferencing an empty optional.
  auto model = normalise_model(json::parse(text));
  EXPECT_TRUE(model) << text;
  return model.value_or(AiModelInfo{});
}

TEST(OpenRouterModel, ReadsACatalogueEntry) {
  const auto model = normalised(R"({"id":"openai/gpt-x","canonical_slug":"openai/gpt-x-2025","name":"GPT X",
      "description":"A model","context_length":400000,"top_provider":{"max_completion_tokens":128000},
      "max_completion_tokens":9,"architecture":{"input_modalities":["text","image",3],"output_modalities":["text"]},
      "supported_parameters":["tools","reasoning","response_format"],
      "pricing":{"prompt":"0.00000125","completion":2e-06,"request":0,"input_cache_read":"free","input_cache_write":true},
      "available_providers":["OpenAI","Azure"],"endpoints":[{"provider_name":"OpenAI"},{"provider":"X"}],
      "quantizations":["fp8"],"quantisations":["fp8","int4"],
      "performance":{"latency":850,"throughput":"41.5","uptime":99.5,"coding_score":"7"},
      "zero_data_retention":true,"created":1700000000})");
  EXPECT_EQ(model.id, "openai/gpt-x");
  EXPECT_EQ(model.canonical_slug, "openai/gpt-x-2025");
  EXPECT_EQ(model.name, "GPT X");
  EXPECT_EQ(model.description, "A model");
  EXPECT_EQ(model.context_length, 400000u);
  // top_provider comes first, so its 128000 beats the 9 at the top level.
  EXPECT_EQ(model.maximum_completion_tokens, 128000u);
  // The number 3 in the list is skipped and the strings around it are kept.
  EXPECT_EQ(model.input_modalities, (Texts{"text", "image"}));
  EXPECT_EQ(model.output_modalities, (Texts{"text"}));
  EXPECT_EQ(model.supported_parameters, (Texts{"tools", "reasoning", "response_format"}));
  EXPECT_EQ(model.prompt_price, "0.00000125");
  // Prices are held as text: a JSON number is written out, while a string such as "free" is kept
  // without checking that it is a number. The boolean write price is neither, so it stays absent.
  EXPECT_EQ(model.completion_price, "2e-06");
  EXPECT_EQ(model.request_price, "0");
  EXPECT_EQ(model.cache_read_price, "free");
  EXPECT_EQ(model.cache_write_price, std::nullopt);
  // Both flags are derived from supported_parameters; the entry has no member for either.
  EXPECT_TRUE(model.reasoning);
  EXPECT_TRUE(model.structured_output);
  // The listed providers are followed by each endpoint's provider_name. Duplicates stay here,
  // unlike in the endpoint merge, and an endpoint with only "provider" adds nothing.
  EXPECT_EQ(model.available_providers, (Texts{"OpenAI", "Azure", "OpenAI"}));
  EXPECT_EQ(model.quantisations, (Texts{"fp8", "fp8", "int4"}));
  EXPECT_EQ(model.latency, 0.85);
  EXPECT_EQ(model.throughput, 41.5);
  EXPECT_EQ(model.uptime, 99.5);
  EXPECT_EQ(model.coding_score, 7.0);
  EXPECT_EQ(model.zero_data_retention, true);
  EXPECT_EQ(model.created, 1700000000u);
}

TEST(OpenRouterModel, AMemberOfTheWrongTypeLeavesItsFieldAbsent) {
  const auto bare = normalised(R"({"id":"","name":7,"context_length":-1,"created":1.5,"supported_parameters":"tools",
      "pricing":{"prompt":null},"performance":{"latency":"fast"},"latency":"1200","throughput":" 3"})");
  // An empty id is still a string, so this counts as a model.
  EXPECT_EQ(bare.id, "");
  EXPECT_EQ(bare.name, "");
  EXPECT_EQ(bare.context_length, std::nullopt);
  EXPECT_EQ(bare.created, std::nullopt);
  EXPECT_TRUE(bare.supported_parameters.empty());
  EXPECT_FALSE(bare.reasoning);
  EXPECT_FALSE(bare.structured_output);
  EXPECT_EQ(bare.prompt_price, std::nullopt);
  // An unreadable first source gives way to the second.
  EXPECT_EQ(bare.latency, 1.2);
  // A leading space makes the number unreadable.
  EXPECT_EQ(bare.throughput, std::nullopt);

  // The first of two sources hides the second whenever it is there at all.
  const auto hidden =
      normalised(R"({"id":"m","top_provider":{"max_completion_tokens":null},"max_completion_tokens":4096,
      "zdr":"true","zero_data_retention":true})");
  EXPECT_EQ(hidden.maximum_completion_tokens, std::nullopt);
  EXPECT_EQ(hidden.zero_data_retention, std::nullopt);
  // A null top_provider has no member that could hide the top-level 4096. A zdr of false must come
  // through as false, not as absent.
  const auto fallback = normalised(R"({"id":"m","top_provider":null,"max_completion_tokens":4096,"zdr":false})");
  EXPECT_EQ(fallback.maximum_completion_tokens, 4096u);
  EXPECT_EQ(fallback.zero_data_retention, false);

  const auto json_object_only = normalised(R"({"id":"m","supported_parameters":["tools","response_format"]})");
  EXPECT_TRUE(json_object_only.structured_output);
  EXPECT_FALSE(json_object_only.reasoning);
}

TEST(OpenRouterModel, AnEntryWithoutAStringIdIsNoModel) {
  for (const char* text : {R"({"name":"x"})", R"({"id":5})", R"({"id":null})", R"([])", R"("id")"}) {
    EXPECT_EQ(normalise_model(json::parse(text)), std::nullopt) << text;
  }
}

TEST(OpenRouterEndpointDetails, MergesTheEndpointsIntoTheModel) {
  // The second argument stands in for a missing id, so it has no effect while data has its own.
  const auto merged = normalise_openrouter_endpoint_details(json::parse(R"({"data":{"id":"a/m","name":"M",
      "supported_parameters":["tools"],"zero_data_retention":false,"endpoints":[
        {"provider_name":"P","quantization":"fp8","supported_parameters":["tools","","reasoning"],
         "context_length":8000,"max_completion_tokens":1000,"pricing":{"prompt":"0.000003","completion":"x"},
         "latency_last_30m":{"p50":0.4},"throughput_last_30m":{"p50":"20"},"uptime_last_30m":98},
        {"provider_name":"P","provider":"Q","quantisation":"int4","supported_parameters":["structured_outputs"],
         "context_length":16000,"pricing":{"prompt":"0.000002","completion":"0.00001"},
         "performance":{"latency":300,"throughput":50,"uptime":"nan"}},
        {"provider_name":"P","quantization":"fp8","context_length":"big","latency":"oops"},
        {"provider_name":"","provider":"R"},
        "not an endpoint"]}})"),
                                                            "ignored");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->id, "a/m");
  EXPECT_EQ(merged->name, "M");
  // provider_name goes before provider, so Q is not listed. An empty provider_name still hides R.
  EXPECT_EQ(merged->available_providers, (Texts{"P"}));
  EXPECT_EQ(merged->quantisations, (Texts{"fp8", "int4"}));
  // The model's own parameters come first, then new ones in endpoint order; the empty text and the
  // second "tools" are dropped. The two flags below follow this merged list, since the model alone
  // offers just "tools".
  EXPECT_EQ(merged->supported_parameters, (Texts{"tools", "reasoning", "structured_outputs"}));
  EXPECT_TRUE(merged->reasoning);
  EXPECT_TRUE(merged->structured_output);
  // The largest readable value wins: 16000 over 8000, with "big" ignored.
  EXPECT_EQ(merged->context_length, 16000u);
  EXPECT_EQ(merged->maximum_completion_tokens, 1000u);
  // The cheapest endpoint sets each price separately, so the two prices may come from different
  // endpoints. The unreadable completion price "x" gives way to a number.
  EXPECT_EQ(merged->prompt_price, "0.000002");
  EXPECT_EQ(merged->completion_price, "0.00001");
  // The lowest latency wins. The p50 figure of 0.4 is used as it is, while performance.latency of
  // 300 is divided by 1000, giving 0.3.
  EXPECT_EQ(merged->latency, 0.3);
  // Higher is better here, so 50 beats the 20 given as text.
  EXPECT_EQ(merged->throughput, 50.0);
  EXPECT_EQ(merged->uptime, 98.0);
  EXPECT_EQ(merged->zero_data_retention, false);
}

TEST(OpenRouterEndpointDetails, AModelWithoutAnIdTakesTheRequestedOne) {
  // Without a data member the reply itself is read as the model.
  const auto top_level =
      normalise_openrouter_endpoint_details(json::parse(R"({"name":"Named","endpoints":[]})"), "x/y");
  ASSERT_TRUE(top_level);
  EXPECT_EQ(top_level->id, "x/y");
  EXPECT_EQ(top_level->name, "Named");
  EXPECT_FALSE(top_level->structured_output);

  const auto unnamed = normalise_openrouter_endpoint_details(json::parse(R"({"data":{"endpoints":[]}})"), "x/y");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->name, "x/y");
}

TEST(OpenRouterEndpointDetails, RefusesAReplyWithoutAnEndpointsArray) {
  // A data member that is present but null is refused even with an endpoints array beside it.
  for (const char* text : {R"({"data":{"id":"m"}})", R"({"data":null,"endpoints":[]})", R"({"endpoints":{}})", "[]"}) {
    const auto merged = normalise_openrouter_endpoint_details(json::parse(text), "m");
    ASSERT_FALSE(merged) << text;
    EXPECT_EQ(merged.error(), ai_error(error_code::invalid_response)) << text;
  }
}

TEST(DiscoveredStructuredOutputMode, IsTheStrictestFormTheParametersOffer) {
  using Mode = AiStructuredOutputMode;
  // An empty list says nothing about the model and gives no mode, whereas a list without either
  // format parameter means prompt_only. Position does not matter, but letter case does.
  const struct {
    Texts parameters;
    std::optional<Mode> mode;
  } cases[] = {
      {{}, std::nullopt},
      {{"tools"}, Mode::prompt_only},
      {{"tools", "response_format"}, Mode::json_object},
      {{"response_format", "structured_outputs"}, Mode::json_schema},
      {{"Structured_Outputs", ""}, Mode::prompt_only},
  };
  for (const auto& [parameters, mode] : cases) {
    EXPECT_EQ(discovered_structured_output_mode(parameters), mode) << parameters.size();
  }
}

TEST(MinimumPrice, KeepsTheLowerNumberAsWritten) {
  using Price = std::optional<std::string>;
  // Numbers are compared by value but returned in their own spelling, and a tie keeps the current
  // one, so "0.50" stays against "0.5". A number beats unreadable text from either side, "nan"
  // counts as unreadable, and "-inf" counts as a number. With no current price, the candidate is
  // taken unparsed.
  const struct {
    Price current;
    Price candidate;
    Price expected;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "free", "free"},
      {"0.5", std::nullopt, "0.5"},
      {"0.000003", "0.000002", "0.000002"},
      {"0.000002", "0.000003", "0.000002"},
      {"0.50", "0.5", "0.50"},
      {"x", "2E-6", "2E-6"},
      {"2E-6", "x", "2E-6"},
      {"x", "y", "x"},
      {"1", "-inf", "-inf"},
      {"1", "nan", "1"},
  };
  for (const auto& [current, candidate, expected] : cases) {
    EXPECT_EQ(minimum_price(current, candidate), expected)
        << current.value_or("(none)") << " vs " << candidate.value_or("(none)");
  }
}

TEST(PushUnique, AddsOnlyANewNonEmptyText) {
  Texts list{"a"};
  push_unique(list, "b");
  push_unique(list, "a");
  push_unique(list, "");
  push_unique(list, std::nullopt);
  // The comparison is case-sensitive, so "A" is new beside "a".
  push_unique(list, "A");
  EXPECT_EQ(list, (Texts{"a", "b", "A"}));
}

}  // namespace
}  // namespace pelmor::ai::openrouter
