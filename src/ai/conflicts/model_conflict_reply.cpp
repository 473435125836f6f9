/*
 * Turns the model's reply text into checked replacements and pairs these with the regions they
 * answer. The text passes through optional fence removal, strict JSON parsing and a shape check,
 * and only then are ids and contents compared with the regions sent. The parser returns its
 * entries in region order, which the two pairing functions at the end rely on, as they match by
 * index and not by id.
 */
#include "ai/conflicts/model_conflict_reply.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "support/strict_json.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

using nlohmann::json;

constexpr std::string_view fence = "```";
constexpr std::string_view json_fence = "```json";
// Searched for anywhere in a replacement, not just at line starts, so a heading underlined with
// seven "=" is refused too.
constexpr std::array<std::string_view, 3> marker_runs = {"<<<<<<<", "=======", ">>>>>>>"};
// The order matters: it defines the array form, and `read_response` picks the fields by these
// positions. The names must agree with those in the schema below.
constexpr std::array<std::string_view, 3> entry_keys = {"id", "replacement", "explanation"};

// The fields of a record in its object or its array form, in field order; none when the value has
// another type, a key that names no field, a field missing, or too many elements.
template <std::size_t N>
std::optional<std::array<const json*, N>> record_fields(const json& value,
                                                        const std::array<std::string_view, N>& keys) {
  // The pointers refer into `value`, which must outlive the result.
  std::array<const json*, N> fields{};
  if (value.is_array()) {
    if (value.size() != N) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) fields[i] = &value[i];
    return fields;
  }
  // An equal count plus every key found rules out unknown keys: an object with "id", "replacement"
  // and "note" has the right size 3 but fails on "explanation".
  if (!value.is_object() || value.size() != N) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    const auto found = value.find(std::string(keys[i]));
    if (found == value.end()) return std::nullopt;
    fields[i] = &*found;
  }
  return fields;
}

// Both levels may use the array form, so [[["a","text","why"]]] reads as one region: the outer
// array is the response, the next its region list, the inner the entry. One bad entry refuses the
// whole response.
std::optional<ModelConflictResponse> read_response(const json& value) {
  static constexpr std::array<std::string_view, 1> response_keys = {"regions"};
  const auto top = record_fields(value, response_keys);
  if (!top || !(*top)[0]->is_array()) return std::nullopt;
  ModelConflictResponse response;
  for (const json& entry : *(*top)[0]) {
    const auto fields = record_fields(entry, entry_keys);
    if (!fields || !std::ranges::all_of(*fields, [](const json* field) { return field->is_string(); })) {
      return std::nullopt;
    }
    response.regions.push_back({.id = (*fields)[0]->get<std::string>(),
                                .replacement = (*fields)[1]->get<std::string>(),
                                .explanation = (*fields)[2]->get<std::string>()});
  }
  return response;
}

// The inside of one ```json fenced block; the text itself when it is not one. None when the block
// holds a further fence.
std::optional<std::string_view> without_fence(std::string_view text) {
  // Needs at least 7 + 3 = 10 characters, so the length computed below cannot wrap around. Plain
  // JSON without a fence passes through unchanged.
  if (text.size() < json_fence.size() + fence.size() || !text.starts_with(json_fence) || !text.ends_with(fence)) {
    return text;
  }
  const std::string_view inside = text.substr(json_fence.size(), text.size() - json_fence.size() - fence.size());
  // A fence within a replacement string counts as well, although the same JSON sent without an
  // outer block would get past this function.
  if (inside.find(fence) != std::string_view::npos) return std::nullopt;
  return support::trim_white_space(inside);
}

}  // namespace

// Describes the object form only; the array form is accepted by the parser but not offered here.
AiResponseSchema conflict_resolution_schema() {
  const json text = {{"type", "string"}};
  const json entry = {
      {"type", "object"},
      {"additionalProperties", false},
      {"properties", {{"id", text}, {"replacement", text}, {"explanation", text}}},
      {"required", json::array({"id", "replacement", "explanation"})},
  };
  return AiResponseSchema{.name = std::string(conflict_schema_name),
                          .schema = {
                              {"type", "object"},
                              {"additionalProperties", false},
                              {"properties", {{"regions", {{"type", "array"}, {"items", entry}}}}},
                              {"required", json::array({"regions"})},
                          }};
}

std::expected<std::vector<ModelConflictReplacement>, AiError> parse_conflict_replacements(
    std::string_view reply, const std::vector<ConflictRegion>& regions, AiStructuredOutputMode mode) {
  std::optional<std::string_view> text = support::trim_white_space(reply);
  if (mode == AiStructuredOutputMode::prompt_only) text = without_fence(*text);
  if (!text) return fail(error_code::malformed_structured_output);
  const auto value = support::parse_strict_json(*text, {});
  if (!value) return fail(error_code::malformed_structured_output);
  auto response = read_response(*value);
  if (!response) return fail(error_code::malformed_structured_output);

  // Holds views into the ids of `regions`, which must stay unchanged while the set is used.
  std::set<std::string_view> sent;
  for (const ConflictRegion& region : regions) sent.insert(region.id);
  std::map<std::string, ModelConflictReplacement, std::less<>> answered;
  for (ModelConflictReplacement& entry : response->regions) {
    // The first failing check decides the error, so a repeated id whose replacement also holds a
    // marker run is reported for the markers.
    if (!sent.contains(entry.id)) return fail(error_code::unknown_conflict_region);
    const bool marked = std::ranges::any_of(
        marker_runs, [&entry](std::string_view run) { return entry.replacement.find(run) != std::string::npos; });
    if (marked) return fail(error_code::unresolved_conflict_markers);
    if (answered.contains(entry.id)) return fail(error_code::duplicate_conflict_region);
    // Copied first, because the entry is moved into the map together with its own id.
    std::string id = entry.id;
    answered.emplace(std::move(id), std::move(entry));
  }
  // Each answered id was sent and is held once, so equal counts mean that no region is left out: 3
  // sent and 2 answered fails here. This counts on the region ids being distinct.
  if (answered.size() != regions.size()) return fail(error_code::missing_conflict_regions);

  std::vector<ModelConflictReplacement> ordered;
  ordered.reserve(regions.size());
  // The look-up needs no check for a miss, as the count above has established that each id is
  // present.
  for (const ConflictRegion& region : regions) ordered.push_back(std::move(answered.find(region.id)->second));
  return ordered;
}

// Copies from both lists, leaving them intact for `stored_replacements`. Pass the replacements in
// the order the parser returned them, or texts end up beside the wrong regions.
std::vector<AiConflictRegionProposal> region_proposals(const std::vector<ConflictRegion>& regions,
                                                       const std::vector<ModelConflictReplacement>& replacements) {
  std::vector<AiConflictRegionProposal> proposals;
  for (std::size_t i = 0; i < std::min(regions.size(), replacements.size()); ++i) {
    const ConflictRegion& region = regions[i];
    proposals.push_back({.id = region.id,
                         .original = region.original,
                         .ours = region.ours,
                         .theirs = region.theirs,
                         .ancestor = region.ancestor,
                         .proposed = replacements[i].replacement,
                         .explanation = replacements[i].explanation});
  }
  return proposals;
}

// Takes the range from the region, never from the reply, so the model has no say in which bytes
// are replaced.
std::vector<ConflictReplacement> stored_replacements(const std::vector<ConflictRegion>& regions,
                                                     const std::vector<ModelConflictReplacement>& replacements) {
  std::vector<ConflictReplacement> stored;
  for (std::size_t i = 0; i < std::min(regions.size(), replacements.size()); ++i) {
    stored.push_back({.id = regions[i].id, .range = regions[i].range, .replacement = replacements[i].replacement});
  }
  return stored;
}

}  // namespace pelmor::ai
