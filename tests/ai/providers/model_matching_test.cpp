/*
 * Checks which catalogue entries pass a query and how a list is ordered. The filter test hands
 * model_matches one shared entry, or an altered copy, with a query that sets at most one filter.
 * The sort test builds small lists, runs sort_models through a helper and compares the ids that
 * come out. Both dwell on absent, unparsable and NaN values, which have no natural place in a
 * comparison.
 */
#include "ai/providers/model_matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pelmor::ai {
namespace {

// The values sit on the limits that the rows probe, such as a context of exactly 32768 and a
// prompt price of exactly 0.000002. Changing one here can make a row pass or fail for another
// reason than the one it names.
const AiModelInfo acme_model{.id = "acme/coder-7b",
                             .name = "Acme Coder",
                             .description = "Writes CODE fast",
                             .context_length = 32768u,
                             .output_modalities = {"text"},
                             .prompt_price = "0.000002",
                             .completion_price = "0.00001",
                             .available_providers = {"Amazon Bedrock", "Other"},
                             .zero_data_retention = true};

TEST(ModelMatches, AppliesEveryFilter) {
  struct Case {
    const char* what;
    AiModelInfo model;
    AiModelQuery query;
    bool kept;
  };
  // NaN compares false with every number, so a check written as price > cap would let it through;
  // the NaN rows expect a refusal.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Works on a copy, so one row's change cannot reach another row.
  auto with = [](auto change) {
    AiModelInfo changed = acme_model;
    change(changed);
    return changed;
  };
  // A set filter drops a model that lacks the value, even at a minimum context of 1. Bounds are
  // inclusive: 32768 passes a minimum of 32768 and fails 32769. The last three rows have an empty
  // query, so the text output check applies without any filter; an empty output list passes it,
  // while "image" alone does not.
  const Case cases[] = {
      {"empty query", acme_model, {}, true},
      {"search in the id", acme_model, {.search = "  CODER-7 \t"}, true},
      {"search in the name", acme_model, {.search = "acme c"}, true},
      {"search in the description", acme_model, {.search = "code fast"}, true},
      {"search nowhere", acme_model, {.search = "llama"}, false},
      {"blank search", acme_model, {.search = "   "}, true},
      {"programming by description", acme_model, {.programming_only = true}, true},
      {"programming by score",
       with([](AiModelInfo& m) { m.description.reset(), m.coding_score = 0.0; }),
       {.programming_only = true},
       true},
      {"not programming", with([](AiModelInfo& m) { m.description = "chat"; }), {.programming_only = true}, false},
      {"author in other case", acme_model, {.author = " ACME "}, true},
      {"author is only the part before the slash", acme_model, {.author = "acme/coder-7b"}, false},
      {"author of an id without a slash", with([](AiModelInfo& m) { m.id = "solo"; }), {.author = "Solo"}, true},
      {"hosting provider in lower case", acme_model, {.hosting_provider = "amazon bedrock"}, true},
      {"hosting provider absent", acme_model, {.hosting_provider = "azure"}, false},
      {"minimum context equal", acme_model, {.minimum_context_length = 32768u}, true},
      {"minimum context above", acme_model, {.minimum_context_length = 32769u}, false},
      {"no context length",
       with([](AiModelInfo& m) { m.context_length.reset(); }),
       {.minimum_context_length = 1u},
       false},
      {"prompt price equal to the cap", acme_model, {.maximum_prompt_price = 0.000002}, true},
      {"prompt price above the cap", acme_model, {.maximum_prompt_price = 0.000001}, false},
      {"unparsable prompt price",
       with([](AiModelInfo& m) { m.prompt_price = " 0.1"; }),
       {.maximum_prompt_price = 1.0},
       false},
      {"NaN prompt price", with([](AiModelInfo& m) { m.prompt_price = "nan"; }), {.maximum_prompt_price = 1.0}, false},
      {"NaN cap", acme_model, {.maximum_prompt_price = nan}, false},
      {"no completion price",
       with([](AiModelInfo& m) { m.completion_price.reset(); }),
       {.maximum_completion_price = 1.0},
       false},
      {"completion price under the cap", acme_model, {.maximum_completion_price = 1.0}, true},
      {"zero data retention", acme_model, {.zdr_only = true}, true},
      {"zero data retention absent",
       with([](AiModelInfo& m) { m.zero_data_retention.reset(); }),
       {.zdr_only = true},
       false},
      {"zero data retention false",
       with([](AiModelInfo& m) { m.zero_data_retention = false; }),
       {.zdr_only = true},
       false},
      {"image output only", with([](AiModelInfo& m) { m.output_modalities = {"image"}; }), {}, false},
      {"no outputs listed", with([](AiModelInfo& m) { m.output_modalities = {}; }), {}, true},
      {"text is case-sensitive", with([](AiModelInfo& m) { m.output_modalities = {"TEXT"}; }), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(model_matches(c.model, c.query), c.kept);
  }
}

// Takes the list by value because sort_models works in place; priced and dated can then be sorted
// repeatedly from the same starting order.
std::vector<std::string> order(std::vector<AiModelInfo> models, AiModelSort sort) {
  sort_models(models, sort);
  std::vector<std::string> ids;
  for (const auto& m : models) ids.push_back(m.id);
  return ids;
}

AiModelInfo entry(std::string id) { return AiModelInfo{.id = std::move(id)}; }

TEST(SortModels, PutsMissingValuesAtTheirOrdersEndAndKeepsTiesInOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using V = std::vector<std::string>;
  auto latency = [](std::string id, std::optional<double> v) {
    AiModelInfo m = entry(std::move(id));
    m.latency = v;
    return m;
  };
  EXPECT_EQ(order({latency("5", 5), latency("none", {}), latency("2", 2)}, AiModelSort::latency),
            (V{"2", "5", "none"}));
  // NaN goes last like an absent latency; under a plain less-than it would break the ordering that
  // the standard sort algorithms require. The two entries at 3 must keep their arrival order.
  EXPECT_EQ(
      order({latency("nan", nan), latency("1", 1), latency("tie-a", 3), latency("tie-b", 3)}, AiModelSort::latency),
      (V{"1", "tie-a", "tie-b", "nan"}));

  auto throughput = [](std::string id, std::optional<double> v) {
    AiModelInfo m = entry(std::move(id));
    m.throughput = v;
    return m;
  };
  // Throughput and coding score list the models without a value first, in their arrival order.
  EXPECT_EQ(order({throughput("5", 5), throughput("none", {}), throughput("9", 9), throughput("nan", nan)},
                  AiModelSort::throughput),
            (V{"none", "nan", "9", "5"}));

  auto score = [](std::string id, std::optional<double> v) {
    AiModelInfo m = entry(std::move(id));
    m.coding_score = v;
    return m;
  };
  EXPECT_EQ(order({score("none", {}), score("nan", nan), score("1", 1), score("8", 8)}, AiModelSort::coding_score),
            (V{"none", "nan", "8", "1"}));

  auto prices = [](std::string id, std::optional<std::string> prompt, std::optional<std::string> completion) {
    AiModelInfo m = entry(std::move(id));
    m.prompt_price = std::move(prompt);
    m.completion_price = std::move(completion);
    return m;
  };
  // The ids mostly echo the prompt price; 0.5b also costs 0.5 and provides the tie.
  const std::vector<AiModelInfo> priced = {prices("bad", "free", "3"), prices("0.5", "0.5", "1e-6"),
                                           prices("none", {}, "2"), prices("0.25", "0.25", "nan"),
                                           prices("0.5b", "0.5", {})};
  // Unparsable and absent prices share the end in arrival order, so bad precedes none.
  EXPECT_EQ(order(priced, AiModelSort::prompt_price), (V{"0.25", "0.5", "0.5b", "bad", "none"}));
  // Compared as numbers, 1e-6, 2 and 3 give 0.5, none, bad; the "nan" price and the absent one
  // follow.
  EXPECT_EQ(order(priced, AiModelSort::completion_price), (V{"0.5", "none", "bad", "0.25", "0.5b"}));
  // Popularity leaves the arrival order untouched.
  EXPECT_EQ(order(priced, AiModelSort::popularity), (V{"bad", "0.5", "none", "0.25", "0.5b"}));

  auto sized = [](std::string id, std::optional<std::uint64_t> context, std::optional<std::uint64_t> created) {
    AiModelInfo m = entry(std::move(id));
    m.context_length = context;
    m.created = created;
    return m;
  };
  const std::vector<AiModelInfo> dated = {sized("a", 8, 100), sized("b", {}, 200), sized("c", 32, 200),
                                          sized("d", 8, {})};
  // Largest first: 32, then the two 8s as they arrived. Unlike throughput, an absent context
  // length goes last.
  EXPECT_EQ(order(dated, AiModelSort::context), (V{"c", "a", "d", "b"}));
  // The two entries created at 200 lead in arrival order, then 100, then the one without a
  // creation time.
  EXPECT_EQ(order(dated, AiModelSort::newest), (V{"b", "c", "a", "d"}));
}

}  // namespace
}  // namespace pelmor::ai
