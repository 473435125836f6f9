#pragma once
// What one request to a provider came to: the loop's four outcomes. Two refusals are not errors,
// because the request loop repairs them: the provider refused the reasoning effort, or the
// structured-output form of the request.

#include <variant>

#include "ai/ai_error.h"
#include "ai/api/provider_result.h"

namespace pelmor::ai {

enum class ProviderRefusal {
  effort_rejected,
  structured_output_rejected,
};

using ProviderOutcome = std::variant<ProviderResult, AiError, ProviderRefusal>;

}  // namespace pelmor::ai
