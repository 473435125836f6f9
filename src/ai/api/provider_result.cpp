/*
 * Holds the helpers around a provider's answer: choosing the effort to ask for, pulling the
 * answer's text out of differently shaped JSON, and reading single values by path. The readers
 * treat a missing or wrongly typed value as absent and return none or null, so that a reply of an
 * unexpected shape does not throw. json_at does the walking for string_at and unsigned_at.
 */
#include "ai/api/provider_result.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace pelmor::ai {

// Copies and leaves the result intact; a metadata field that is not assigned here keeps its
// default.
AiProviderResponseMetadata ProviderResult::metadata() const {
  AiProviderResponseMetadata out;
  out.usage = usage;
  out.request_id = request_id;
  out.generation_id = generation_id;
  out.routed_provider = routed_provider;
  out.routed_model = routed_model;
  out.finish_reason = finish_reason;
  out.response_bytes = response_bytes;
  return out;
}

namespace {

// The empty string for the other preferences equals none of the efforts that effort_for prefers,
// so such an entry in a capability list cannot match.
const char* level_text(AiReasoningPreference level) {
  switch (level) {
    case AiReasoningPreference::low:
      return "low";
    case AiReasoningPreference::medium:
      return "medium";
    case AiReasoningPreference::high:
      return "high";
    default:
      return "";
  }
}

}  // namespace

// An explicit preference is returned without a look at the capability, because
// run_provider_with_output turns away a level known to be ruled out before it calls this. Only the
// automatic preference goes on to the choice by kind, provider and capability.
std::optional<std::string> effort_for(const EffectiveAiConfiguration& config, AiRequestKind kind) {
  switch (config.reasoning_preference) {
    case AiReasoningPreference::off:
      // "none" is an effort that is asked for, unlike the empty result below, which asks for
      // nothing.
      return "none";
    case AiReasoningPreference::provider_default:
      return std::nullopt;
    case AiReasoningPreference::low:
    case AiReasoningPreference::medium:
    case AiReasoningPreference::high:
      return level_text(config.reasoning_preference);
    case AiReasoningPreference::automatic:
      break;
  }
  // The kind is tested before the provider, so conflict resolution through OpenRouter prefers
  // "medium", not "none".
  const std::string preferred = kind == AiRequestKind::conflict_resolution   ? "medium"
                                : config.provider == AiProvider::open_router ? "none"
                                                                             : "low";
  // An unknown capability is worth a try, since the request loop can drop a refused automatic
  // effort, except "none".
  switch (config.effort_capability.status) {
    case AiEffortStatus::unknown:
    case AiEffortStatus::accepted:
      return preferred;
    case AiEffortStatus::unsupported:
      return std::nullopt;
    case AiEffortStatus::supported:
      break;
  }
  const auto& levels = config.effort_capability.levels;
  // With levels medium and high, conflict resolution gets "medium", but a commit message, which
  // prefers "low", gets no effort rather than a higher one. "none" is not a level's text, so a
  // supported list gives OpenRouter's other kinds no effort.
  if (std::ranges::any_of(levels, [&](AiReasoningPreference level) { return level_text(level) == preferred; })) {
    return preferred;
  }
  return std::nullopt;
}

// A plain string is returned as it is, even when empty, while an array without any text gives
// none. [{"text":"a"},{"content":"b"}] gives "ab".
std::optional<std::string> response_text(const nlohmann::json& content) {
  if (content.is_string()) return content.get<std::string>();
  if (!content.is_array()) return std::nullopt;
  std::string out;
  for (const auto& part : content) {
    if (!part.is_object()) continue;
    const auto text = part.find("text");
    if (text != part.end() && text->is_string()) {
      out += text->get_ref<const std::string&>();
      // A part with both fields adds only its "text"; "content" is the fallback for a part without
      // a string there.
      continue;
    }
    const auto inner = part.find("content");
    if (inner != part.end() && inner->is_string()) out += inner->get_ref<const std::string&>();
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Joins the text parts of all output items in order, with no separator. Items and parts of other
// kinds are skipped rather than failing the reply.
std::optional<std::string> responses_output_text(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto output = reply.find("output");
  if (output == reply.end() || !output->is_array()) return std::nullopt;
  std::string out;
  for (const auto& item : *output) {
    if (!item.is_object()) continue;
    const auto content = item.find("content");
    if (content == item.end() || !content->is_array()) continue;
    for (const auto& part : *content) {
      if (!part.is_object()) continue;
      const auto type = part.find("type");
      const auto text = part.find("text");
      // The tests for end have to come before the dereferences they guard.
      if (type == part.end() || *type != "output_text" || text == part.end() || !text->is_string()) continue;
      out += text->get_ref<const std::string&>();
    }
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Accepts null, so a pointer from json_at can be passed on unchecked. The string "502" and the
// number 502 both give "502".
std::optional<std::string> string_number(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return value->dump();
  return std::nullopt;
}

// An empty pointer gives the root itself. The escapes "~0" and "~1" are not decoded, so a member
// whose name holds "/" cannot be reached. The result points into `root` and lives no longer than
// it.
const nlohmann::json* json_at(const nlohmann::json& root, std::string_view pointer) {
  const nlohmann::json* at = &root;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    // find gives npos for the last name; min turns that into the remaining length, so
    // remove_prefix stays in range.
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    const std::string_view name = pointer.substr(0, end);
    pointer.remove_prefix(end);
    if (at->is_object()) {
      const auto found = at->find(name);
      if (found == at->end()) return nullptr;
      at = &*found;
      continue;
    }
    // An index is decimal digits without a leading zero.
    if (!at->is_array() || name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) return nullptr;
    // The nine-digit limit above keeps the index at 999,999,999 or less, which cannot overflow
    // even a 32-bit size_t.
    std::size_t index = 0;
    for (const char c : name) {
      if (c < '0' || c > '9') return nullptr;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (index >= at->size()) return nullptr;
    at = &(*at)[index];
  }
  return at;
}

std::optional<std::string> string_at(const nlohmann::json& root, std::string_view pointer) {
  const nlohmann::json* value = json_at(root, pointer);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::uint64_t> unsigned_at(const nlohmann::json& root, std::string_view pointer) {
  const nlohmann::json* value = json_at(root, pointer);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // The parser stores non-negative integers as unsigned, but a value built in code from a signed
  // integer is stored as signed and is accepted here if not negative. A fraction, or a float such
  // as 3.0, gives none.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace pelmor::ai
