/*
 * Turns OpenRouter's JSON into AiModelInfo values along two paths that share one reader. A
 * catalogue entry goes through normalise_entry alone; an endpoint-details reply uses the same
 * reader for the model's own members, then folds each endpoint into that result with
 * merge_endpoint. Prices stay text and are parsed only to be compared, while latency, throughput
 * and uptime are held as doubles. The capability flags are derived from the supported parameters,
 * so they are set again once the endpoints have added theirs. No state outlives a call.
 */
#include "ai/providers/openrouter/open_router_model.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/api/provider_result.h"
#include "support/decimal_text.h"

namespace pelmor::ai::openrouter {

namespace {

using nlohmann::json;

// The string elements of the array at `pointer`, in order; empty for anything else.
void append_texts(const json& root, std::string_view pointer, std::vector<std::string>& out) {
  const json* list = json_at(root, pointer);
  // Leaves `out` as it was, so two calls can fill one list, as the two spellings of the
  // quantisations do.
  if (list == nullptr || !list->is_array()) return;
  for (const auto& element : *list) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
}

// The value at the first pointer that exists; the second is read only when the first is missing.
const json* first_present(const json& root, std::string_view first, std::string_view second) {
  const json* value = json_at(root, first);
  return value != nullptr ? value : json_at(root, second);
}

std::optional<std::uint64_t> non_negative_integer(const json* value) {
  if (value == nullptr) return std::nullopt;
  // The empty JSON pointer names the value itself, so a value already found gets the same check as
  // a member read by path.
  return unsigned_at(*value, "");
}

// A number, or a string that reads as one, from the first of `pointers` that gives one.
std::optional<double> metric(const json& root, std::initializer_list<std::string_view> pointers) {
  for (const std::string_view pointer : pointers) {
    const json* value = json_at(root, pointer);
    // Unlike first_present, a value of an unusable type does not end the search: with `true` at
    // "/performance/latency" and 800 at "/latency", the result is 800.
    if (value == nullptr) continue;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) {
      if (auto number = support::parse_decimal_text(value->get_ref<const std::string&>())) return number;
    }
  }
  return std::nullopt;
}

// An absent value stays absent instead of becoming zero; 850 with a divisor of 1000 gives 0.85.
std::optional<double> scaled(std::optional<double> value, double divisor) {
  if (!value) return std::nullopt;
  return *value / divisor;
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::ranges::find(list, text) != list.end();
}

// Overwrites the flags from the list as it stands, so it has to run after the last change to
// supported_parameters. Either of the two format parameters is enough for structured_output;
// discovered_structured_output_mode tells them apart.
void set_capabilities(AiModelInfo& model) {
  model.reasoning = contains(model.supported_parameters, "reasoning");
  model.structured_output = contains(model.supported_parameters, "structured_outputs") ||
                            contains(model.supported_parameters, "response_format");
}

// Keeps `current` unless `candidate` is a number that `better` prefers; an absent or NaN current
// value gives way to any number.
template <typename Better>
void merge_metric(std::optional<double>& current, std::optional<double> candidate, Better better) {
  // Only NaN differs from itself; dropping it here keeps it from filling an absent metric.
  if (!candidate || *candidate != *candidate) return;
  if (!current || better(*candidate, *current)) current = candidate;
}

// Keeps the larger limit, so the merged model shows the most that one of its endpoints offers:
// 8192 then 32768 gives 32768. An absent candidate changes nothing.
void merge_count(std::optional<std::uint64_t>& current, std::optional<std::uint64_t> candidate) {
  if (candidate && (!current || *candidate > *current)) current = candidate;
}

// A string member, else the second name's, as one provider or quantisation name.
std::optional<std::string> name_at(const json& endpoint, std::string_view first, std::string_view second) {
  const json* value = first_present(endpoint, first, second);
  // A first member that is present but not a string gives none; the second name is not tried then.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

void merge_endpoint(AiModelInfo& model, const json& endpoint) {
  // push_unique ignores an absent or empty name, so an endpoint without one needs no check here.
  push_unique(model.available_providers, name_at(endpoint, "/provider_name", "/provider"));
  push_unique(model.quantisations, name_at(endpoint, "/quantization", "/quantisation"));
  if (const json* parameters = json_at(endpoint, "/supported_parameters"); parameters && parameters->is_array()) {
    for (const auto& parameter : *parameters) {
      if (parameter.is_string()) push_unique(model.supported_parameters, parameter.get<std::string>());
    }
  }
  merge_count(model.context_length, unsigned_at(endpoint, "/context_length"));
  merge_count(model.maximum_completion_tokens, unsigned_at(endpoint, "/max_completion_tokens"));
  // The current price is moved into the call and comes back as the result unless the candidate
  // wins, so the field is refilled by the same statement that empties it.
  model.prompt_price =
      minimum_price(std::move(model.prompt_price), string_number(json_at(endpoint, "/pricing/prompt")));
  model.completion_price =
      minimum_price(std::move(model.completion_price), string_number(json_at(endpoint, "/pricing/completion")));

  // The 30-minute median is in seconds; the other latencies are in milliseconds.
  auto latency = metric(endpoint, {"/latency_last_30m/p50"});
  // Divided so that both sources are in seconds before they are compared: 420 milliseconds becomes
  // 0.42. These members are read only when the median gives no number.
  if (!latency) latency = scaled(metric(endpoint, {"/performance/latency", "/latency"}), 1000);
  merge_metric(model.latency, latency, std::less<>());
  // Higher is better here and for uptime, hence std::greater. The best of each metric is kept on
  // its own, so the merged latency, throughput and uptime may come from different endpoints.
  merge_metric(model.throughput,
               metric(endpoint, {"/throughput_last_30m/p50", "/performance/throughput", "/throughput"}),
               std::greater<>());
  merge_metric(model.uptime, metric(endpoint, {"/uptime_last_30m", "/performance/uptime", "/uptime"}),
               std::greater<>());
}

// A catalogue entry; `with_endpoints` takes the provider of each element of its "endpoints".
std::optional<AiModelInfo> normalise_entry(const json& entry, bool with_endpoints) {
  const json* id = json_at(entry, "/id");
  // The id is the one member an entry cannot do without; the reads below tolerate a missing
  // member.
  if (id == nullptr || !id->is_string()) return std::nullopt;
  AiModelInfo model;
  model.id = id->get<std::string>();
  model.canonical_slug = string_at(entry, "/canonical_slug");
  model.name = string_at(entry, "/name").value_or(model.id);
  model.description = string_at(entry, "/description");
  model.context_length = unsigned_at(entry, "/context_length");
  // The top provider's limit takes precedence. If it is present but not a non-negative integer,
  // the limit is absent rather than taken from the second member.
  model.maximum_completion_tokens =
      non_negative_integer(first_present(entry, "/top_provider/max_completion_tokens", "/max_completion_tokens"));
  append_texts(entry, "/architecture/input_modalities", model.input_modalities);
  append_texts(entry, "/architecture/output_modalities", model.output_modalities);
  append_texts(entry, "/supported_parameters", model.supported_parameters);
  model.prompt_price = string_number(json_at(entry, "/pricing/prompt"));
  model.completion_price = string_number(json_at(entry, "/pricing/completion"));
  model.request_price = string_number(json_at(entry, "/pricing/request"));
  model.cache_read_price = string_number(json_at(entry, "/pricing/input_cache_read"));
  model.cache_write_price = string_number(json_at(entry, "/pricing/input_cache_write"));
  // Needs the supported parameters appended above.
  set_capabilities(model);
  append_texts(entry, "/available_providers", model.available_providers);
  const json* endpoints = with_endpoints ? json_at(entry, "/endpoints") : nullptr;
  if (endpoints != nullptr && endpoints->is_array()) {
    for (const auto& endpoint : *endpoints) {
      if (auto provider = string_at(endpoint, "/provider_name"))
        model.available_providers.push_back(std::move(*provider));
    }
  }
  append_texts(entry, "/quantizations", model.quantisations);
  // Both spellings feed one list; an entry that has both gets the two joined, without a check for
  // repeats.
  append_texts(entry, "/quantisations", model.quantisations);
  // Seconds, the unit merge_endpoint compares in, so the entry's own latency can compete with
  // those of its endpoints.
  model.latency = scaled(metric(entry, {"/performance/latency", "/latency"}), 1000);
  model.throughput = metric(entry, {"/performance/throughput", "/throughput"});
  model.uptime = metric(entry, {"/performance/uptime", "/uptime"});
  model.coding_score = metric(entry, {"/performance/coding_score", "/coding_score"});
  // Only a real boolean is stored; otherwise the field keeps its default.
  if (const json* zdr = first_present(entry, "/zdr", "/zero_data_retention"); zdr && zdr->is_boolean()) {
    model.zero_data_retention = zdr->get<bool>();
  }
  model.created = unsigned_at(entry, "/created");
  return model;
}

}  // namespace

std::optional<AiModelInfo> normalise_model(const json& entry) { return normalise_entry(entry, true); }

std::expected<AiModelInfo, AiError> normalise_openrouter_endpoint_details(const json& reply,
                                                                          std::string_view requested_id) {
  const json* data = json_at(reply, "/data");
  // Once "/data" exists it is the model, and "endpoints" beside it in the reply is not looked at.
  const json& model_object = data != nullptr ? *data : reply;
  const json* endpoints = json_at(model_object, "/endpoints");
  // An empty array passes: the result is then what the model object itself says.
  if (endpoints == nullptr || !endpoints->is_array()) return std::unexpected(ai_error(error_code::invalid_response));

  // The endpoints' providers are merged below, each once: taken with the entry as well, every
  // provider would be listed again for each of its endpoints.
  AiModelInfo model;
  if (auto normalised = normalise_entry(model_object, false)) {
    model = std::move(*normalised);
  } else {
    // Without a string id the entry is not read, so only the id asked for and the name are set
    // here; the rest comes from the endpoints.
    model.id = std::string(requested_id);
    model.name = string_at(model_object, "/name").value_or(model.id);
  }
  for (const auto& endpoint : *endpoints) merge_endpoint(model, endpoint);
  // Repeats the step of normalise_entry because an endpoint may have added "reasoning" or a format
  // parameter; for a model built from the requested id it is the first time.
  set_capabilities(model);
  return model;
}

std::optional<AiStructuredOutputMode> discovered_structured_output_mode(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return std::nullopt;
  // Tested first because a model may list both parameters, and the schema mode must win then.
  if (contains(parameters, "structured_outputs")) return AiStructuredOutputMode::json_schema;
  if (contains(parameters, "response_format")) return AiStructuredOutputMode::json_object;
  return AiStructuredOutputMode::prompt_only;
}

void push_unique(std::vector<std::string>& list, const std::optional<std::string>& text) {
  // The comparison is exact, so "fp8" and "FP8" remain two entries.
  if (!text || text->empty() || contains(list, *text)) return;
  list.push_back(*text);
}

std::optional<std::string> minimum_price(std::optional<std::string> current, std::optional<std::string> candidate) {
  // When one side is absent the other is returned unparsed, even if it does not read as a number.
  // With both present, "0.000003" against a candidate "0.0000025" gives "0.0000025", in the
  // candidate's own spelling.
  if (!candidate) return current;
  if (!current) return candidate;
  const auto candidate_value = support::parse_decimal_text(*candidate);
  if (!candidate_value) return current;
  const auto current_value = support::parse_decimal_text(*current);
  if (!current_value || *candidate_value < *current_value) return candidate;
  return current;
}

}  // namespace pelmor::ai::openrouter
