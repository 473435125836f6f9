/*
 * Converts the service's model entries into AiModelInfo values, skipping a malformed entry instead
 * of failing the list, so one bad entry does not hide the others.
 */
#include "ai/api/chatgpt/chatgpt_models.h"

#include <nlohmann/json.hpp>

namespace pelmor::ai::chatgpt {

using nlohmann::json;

std::optional<AiModelInfo> parse_model(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto slug = entry.find("slug");
  if (slug == entry.end() || !slug->is_string()) return std::nullopt;
  AiModelInfo model;
  model.id = slug->get<std::string>();
  const auto name = entry.find("display_name");
  model.name = name != entry.end() && name->is_string() ? name->get<std::string>() : model.id;
  return model;
}

std::vector<AiModelInfo> parse_models(const json& models) {
  std::vector<AiModelInfo> out;
  if (!models.is_array()) return out;
  for (const auto& entry : models) {
    if (!entry.is_object()) continue;
    const auto visibility = entry.find("visibility");
    // Comparing a JSON value of another type with a string gives false instead of throwing, so a
    // null or numeric visibility just drops the entry.
    if (visibility == entry.end() || *visibility != "list") continue;
    if (auto model = parse_model(entry)) out.push_back(std::move(*model));
  }
  return out;
}

}  // namespace pelmor::ai::chatgpt
