/*
 * Converts between structured-output modes and their texts through one shared table, read by index
 * in one direction and searched in the other.
 */
#include "ai/ai_structured_output_mode.h"

#include <array>
#include <cstddef>
#include <utility>

namespace pelmor::ai {
namespace {

// Rows must keep the enumerators' order, because structured_output_mode_text uses the enum value
// as the row index.
constexpr std::array<std::pair<AiStructuredOutputMode, std::string_view>, 3> mode_texts{{
    {AiStructuredOutputMode::json_schema, "jsonSchema"},
    {AiStructuredOutputMode::json_object, "jsonObject"},
    {AiStructuredOutputMode::prompt_only, "promptOnly"},
}};

}  // namespace

std::string_view structured_output_mode_text(AiStructuredOutputMode mode) {
  return mode_texts[static_cast<std::size_t>(mode)].second;
}

std::optional<AiStructuredOutputMode> structured_output_mode_named(std::string_view text) {
  for (const auto& [mode, name] : mode_texts) {
    if (name == text) return mode;
  }
  return std::nullopt;
}

}  // namespace pelmor::ai
