/*
 * Decides whether one model passes a query's filters and puts a list of models into the order the
 * query names. Filters are checked one after another and the first that fails rejects the model; a
 * filter that is blank or unset is passed over. Sorting extracts one optional key per model,
 * orders the keys with their indices and then moves the models into place. Prices are held as
 * text, so the price caps and the price orders share one parser and agree on which prices count as
 * numbers.
 */
#include "ai/providers/model_matching.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/ascii_characters.h"
#include "support/decimal_text.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

// The price as a number; none when missing, unreadable or NaN.
std::optional<double> price(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto value = support::parse_decimal_text(*text);
  // NaN compares false with everything, which would break the consistent ordering `stable_sort`
  // requires, so it counts as no value.
  if (!value || std::isnan(*value)) return std::nullopt;
  return value;
}

std::optional<double> number(const std::optional<double>& value) {
  if (!value || std::isnan(*value)) return std::nullopt;
  return value;
}

bool within(const std::optional<double>& cap, const std::optional<std::string>& text) {
  // Without a cap even an unreadable price passes; with one, the price must be readable and no
  // higher than the cap. A cap of 0 thus keeps "0" but drops a model without a price.
  if (!cap) return true;
  const auto value = price(text);
  return value && *cap >= *value;
}

enum class Missing { last, first };

// Each key is read once, before sorting: a price is parsed from its text. Models without a value
// compare equal among themselves and go to the end `missing` names.
template <class Key>
void sort_by(std::vector<AiModelInfo>& models, Key key, bool descending, Missing missing = Missing::last) {
  using Value = decltype(key(models.front()));
  // Sorting small pairs keeps the models themselves in place until the order is known.
  std::vector<std::pair<Value, std::size_t>> keys;
  keys.reserve(models.size());
  for (std::size_t i = 0; i < models.size(); ++i) keys.emplace_back(key(models[i]), i);
  std::ranges::stable_sort(keys, [&](const auto& a, const auto& b) {
    if (!a.first || !b.first) return missing == Missing::first ? !a.first && b.first : a.first && !b.first;
    // Descending swaps the operands instead of negating the result, so equal keys still compare as
    // equal and keep their earlier order. Both values are present by now, since the line above
    // handles the rest.
    return descending ? *b.first < *a.first : *a.first < *b.first;
  });
  std::vector<AiModelInfo> sorted;
  sorted.reserve(models.size());
  // Each index occurs exactly once, so no model is read after it has been moved from.
  for (const auto& [value, index] : keys) sorted.push_back(std::move(models[index]));
  models = std::move(sorted);
}

}  // namespace

bool model_matches(const AiModelInfo& model, const AiModelQuery& query) {
  const std::string_view search = support::trim_white_space(query.search);
  if (!search.empty() && !support::contains_ignoring_ascii_case(model.id, search) &&
      !support::contains_ignoring_ascii_case(model.name, search) &&
      !(model.description && support::contains_ignoring_ascii_case(*model.description, search))) {
    return false;
  }
  // Any coding score is enough, even 0; otherwise "code" must occur somewhere in the description.
  if (query.programming_only && !model.coding_score &&
      !(model.description && support::contains_ignoring_ascii_case(*model.description, "code"))) {
    return false;
  }
  const std::string_view author = support::trim_white_space(query.author);
  // The author is the part of the id before the first slash: "acme/model-1" gives "acme". An id
  // without a slash is compared whole, as `find` then returns `npos`.
  if (!author.empty() &&
      !support::equals_ignoring_ascii_case(std::string_view(model.id).substr(0, model.id.find('/')), author)) {
    return false;
  }
  const std::string_view host = support::trim_white_space(query.hosting_provider);
  // Unlike the search text, a hosting provider must match a listed name in full.
  if (!host.empty() && std::ranges::none_of(model.available_providers, [&](const std::string& provider) {
        return support::equals_ignoring_ascii_case(provider, host);
      })) {
    return false;
  }
  if (query.minimum_context_length &&
      !(model.context_length && *model.context_length >= *query.minimum_context_length)) {
    return false;
  }
  if (!within(query.maximum_prompt_price, model.prompt_price)) return false;
  if (!within(query.maximum_completion_price, model.completion_price)) return false;
  if (query.zdr_only && model.zero_data_retention != true) return false;
  // This comparison is case-sensitive, so the catalogue readers have to deliver modalities in
  // lower case, as the Bedrock one does.
  return model.output_modalities.empty() ||
         std::ranges::find(model.output_modalities, "text") != model.output_modalities.end();
}

void sort_models(std::vector<AiModelInfo>& models, AiModelSort sort) {
  switch (sort) {
    case AiModelSort::popularity:
      // Leaves the order the catalogue was built in, which for Bedrock is byte order of the id.
      return;
    case AiModelSort::prompt_price:
      return sort_by(models, [](const AiModelInfo& m) { return price(m.prompt_price); }, false);
    case AiModelSort::completion_price:
      return sort_by(models, [](const AiModelInfo& m) { return price(m.completion_price); }, false);
    case AiModelSort::context:
      return sort_by(models, [](const AiModelInfo& m) { return m.context_length; }, true);
    case AiModelSort::latency:
      return sort_by(models, [](const AiModelInfo& m) { return number(m.latency); }, false);
    case AiModelSort::throughput:
      return sort_by(models, [](const AiModelInfo& m) { return number(m.throughput); }, true, Missing::first);
    case AiModelSort::coding_score:
      return sort_by(models, [](const AiModelInfo& m) { return number(m.coding_score); }, true, Missing::first);
    case AiModelSort::newest:
      return sort_by(models, [](const AiModelInfo& m) { return m.created; }, true);
  }
}

}  // namespace pelmor::ai
