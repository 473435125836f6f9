#pragma once
// OpenRouter's descriptions of its models read into catalogue entries: one entry of the catalogue,
// and one model merged with every endpoint that hosts it. Plain functions of their input.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_error.h"
#include "ai/ai_model_info.h"
#include "ai/ai_structured_output_mode.h"

namespace pelmor::ai::openrouter {

// One catalogue entry; none when its "id" is not a string. Every other member of an unexpected
// type leaves its field absent, false or empty.
std::optional<AiModelInfo> normalise_model(const nlohmann::json& entry);

// The reply of the endpoints listing of `requested_id`: the model (under "data", else the reply
// itself) with the providers, parameters, limits, lowest prices and best metrics of its endpoints.
// "invalidResponse" when the model holds no "endpoints" array.
std::expected<AiModelInfo, AiError> normalise_openrouter_endpoint_details(const nlohmann::json& reply,
                                                                          std::string_view requested_id);

// The strictest structured-output mode a model's supported parameters offer: jsonSchema with
// "structured_outputs", else jsonObject with "response_format", else promptOnly; none for an empty
// list, which says nothing of the model.
std::optional<AiStructuredOutputMode> discovered_structured_output_mode(const std::vector<std::string>& parameters);

// Appends a non-empty `text` that `list` does not hold yet.
void push_unique(std::vector<std::string>& list, const std::optional<std::string>& text);

// The lower of two price texts, each kept as written: a candidate that reads as a number replaces
// a current one that does not, or that is higher; ties keep the current one.
std::optional<std::string> minimum_price(std::optional<std::string> current, std::optional<std::string> candidate);

}  // namespace pelmor::ai::openrouter
