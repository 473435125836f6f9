#pragma once
// The model list of a ChatGPT account: the entries the service means to be listed, each named by
// its slug.

#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_model_info.h"

namespace pelmor::ai::chatgpt {

// One entry: none without a string "slug"; named by "display_name" when that is a string.
std::optional<AiModelInfo> parse_model(const nlohmann::json& entry);

// The entries of the reply's "models" array whose "visibility" is exactly "list", in order; those
// that name no model are dropped.
std::vector<AiModelInfo> parse_models(const nlohmann::json& models);

}  // namespace pelmor::ai::chatgpt
