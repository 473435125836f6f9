/*
 * Turns JSON text into an AI record in two steps: a strict parse, then the record's own reader.
 * The parse is told at which paths a repeated key is allowed, and these paths start at the root of
 * the text, so each record type that holds maps needs its own prefix.
 */
#include "settings/ai/ai_json_text.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

#include "support/json_record.h"

namespace pelmor::ai {
namespace {

using support::JsonPath;

// Takes `path` by value, so one prefix can be extended several times without changing.
JsonPath joined(JsonPath path, std::initializer_list<support::JsonStep> steps) {
  path.insert(path.end(), steps);
  return path;
}

std::vector<JsonPath> profile_map_paths(const JsonPath& to_profile) { return {joined(to_profile, {{"extraHeaders"}})}; }

// As deep as the settings reader lets any configuration file go.
constexpr std::size_t max_text_depth = 128;

}  // namespace

// With {"ai"} as `to_block` the first path is ai, profiles, each element, extraHeaders.
std::vector<JsonPath> ai_block_map_paths(const JsonPath& to_block) {
  auto paths = profile_map_paths(joined(to_block, {{"profiles"}, support::each_element}));
  paths.push_back(joined(to_block, {{"repositoryPolicies"}}));
  paths.push_back(joined(to_block, {{"structuredOutputModes"}}));
  return paths;
}

template <typename T>
support::Decoded<T> read_ai_json_text(std::string_view text) {
  support::StrictJsonOptions options{.max_depth = max_text_depth};
  if constexpr (std::is_same_v<T, ExtensionSettings>) {
    options.later_key_wins_at = ai_block_map_paths({{"ai"}});
  } else if constexpr (std::is_same_v<T, AiExtensionSettings>) {
    // The block itself is the root here, so the prefix is empty.
    options.later_key_wins_at = ai_block_map_paths({});
  } else if constexpr (std::is_same_v<T, AiProfile>) {
    options.later_key_wins_at = profile_map_paths({});
  }
  auto document = support::parse_strict_json(text, options);
  if (!document) return std::unexpected(std::move(document.error()));
  return support::read_json<T>(*document);
}

// The template's body is visible only in this source file, so a type without an instantiation here
// fails to link.
template support::Decoded<ExtensionSettings> read_ai_json_text(std::string_view);
template support::Decoded<AiExtensionSettings> read_ai_json_text(std::string_view);
template support::Decoded<AiProfile> read_ai_json_text(std::string_view);
template support::Decoded<OpenRouterSettings> read_ai_json_text(std::string_view);
template support::Decoded<AiRepositoryPolicy> read_ai_json_text(std::string_view);
template support::Decoded<AiUsageRecord> read_ai_json_text(std::string_view);
template support::Decoded<AiEffortCapability> read_ai_json_text(std::string_view);

}  // namespace pelmor::ai
