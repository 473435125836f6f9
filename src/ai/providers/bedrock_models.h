#pragma once
// Amazon Bedrock's catalogue: the control-plane URL its listings are asked of, and the readers of
// its foundation-model and inference-profile summaries. Identifiers are kept exactly as the
// service lists them.

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_error.h"
#include "ai/ai_model_info.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

// The configuration's runtime endpoint with its host "bedrock-runtime.REST" as "bedrock.REST" and
// no query; the endpoint check's error, or "endpointInvalid" for any other host (the FIPS runtime
// host included).
std::expected<std::string, AiError> bedrock_control_plane_endpoint(const EffectiveAiConfiguration& config);

// One element of "modelSummaries": none without a string "modelId".
std::optional<AiModelInfo> normalise_bedrock_model(const nlohmann::json& summary);

// One element of "inferenceProfileSummaries": none without a string "inferenceProfileId".
std::optional<AiModelInfo> normalise_bedrock_inference_profile(const nlohmann::json& summary);

}  // namespace pelmor::ai
