#pragma once
// What OpenRouter reports of the endpoints that serve one model, read into one catalogue entry;
// when the model is the profile's own, the structured-output mode its parameters offer is kept in
// the runtime's cache for the requests that follow.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/ai_error.h"
#include "ai/ai_model_info.h"
#include "ai/ai_runtime.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

// 1 to 256 bytes of "/"-separated pieces, none empty, "." or "..", without a control character.
bool valid_openrouter_model_id(std::string_view id);

namespace openrouter {

// The JSON of the first 2xx answer to a GET of `url` with the application's three headers and the
// credential, tried up to three times at once: a transport failure, a rate limit or a server error
// is tried again, any other 4xx is final; "invalidResponse" for a 2xx body that is not JSON.
std::expected<nlohmann::json, AiError> fetch_openrouter_metadata(std::string_view url, const AiRuntime& runtime,
                                                                 const EffectiveAiConfiguration& config,
                                                                 std::string_view credential);

}  // namespace openrouter

// "modelDiscoveryUnavailable", without a request, for an id that breaks the rules or a profile
// that is not OpenRouter's; else the model's entry from "models/<id>/endpoints".
std::expected<AiModelInfo, AiError> discover_openrouter_model_details(AiRuntime& runtime,
                                                                      const EffectiveAiConfiguration& config,
                                                                      std::string_view credential,
                                                                      std::string_view model_id);

}  // namespace pelmor::ai
