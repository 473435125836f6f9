#pragma once
// The checks an AI configuration passes before it is stored, tried or used. Each reports the first
// rule that fails, in a fixed order, as an AiError with its code alone.

#include <expected>

#include "ai/ai_error.h"
#include "ai/commands/save_ai_configuration_request.h"
#include "ai/effective_ai_configuration.h"

namespace pelmor::ai {

// A settings-window request before it is saved or tried: a ChatGPT request may not change the
// account's fixed route (chatGptConfigurationInvalid); the endpoint is valid, or empty where the
// provider has a default (endpointRequired); the paths start with "/" and hold no "?" or "#", and
// OpenRouter's options hold numbers and provider names (routeInvalid). A Disabled request passes.
std::expected<void, AiError> validate_configuration(const SaveAiConfigurationRequest& request);

// The configuration in force before it is used: AI on and a provider chosen (notConfigured), a
// valid endpoint, the ChatGPT route unchanged, a model when `model_required`, and an Azure
// deployment.
std::expected<void, AiError> validate_effective_configuration(const EffectiveAiConfiguration& configuration,
                                                              bool model_required);

}  // namespace pelmor::ai
