#pragma once
// What a failed provider reply means: a stable error code with, at most, a detail of identifiers
// that are safe to show; and whether the provider refused only the reasoning effort or the
// structured-output part of the request, which the request loop repairs and retries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/ai_structured_output_mode.h"
#include "ai/effective_ai_configuration.h"
#include "support/http_client.h"

namespace pelmor::ai {

// 401, 403: "authentication"; 408, 429: "providerUnavailable"; 3xx: "unsafeRedirect" (redirects
// are never followed); other 4xx: "requestRejected"; anything else "providerUnavailable". The
// status in decimal as the detail of the last three but the redirect.
AiError response_error(std::uint16_t status);

// The error of `response_error`; for OpenRouter with its diagnostics on, the detail is instead a
// line of the reply's identifiers ("status=429; request=...; generation=...; provider=...;
// attempts=a,b"), each one that passes `redacted_diagnostic_value`.
AiError provider_response_error(const EffectiveAiConfiguration& config, std::uint16_t status,
                                const std::vector<support::HttpHeader>& headers, std::string_view body);

// The text when it is 1 to 128 ASCII letters, digits, "-", ".", "/", ":" or "_"; never shortened.
std::optional<std::string> redacted_diagnostic_value(std::string_view text);

// A 400 whose body refuses the reasoning-effort field.
bool rejected_effort(std::uint16_t status, std::string_view body);
// A 400 or 422 whose body refuses the structured-output part of a request sent in `mode`; a
// deprecation notice is not a refusal.
bool rejected_structured_output(std::uint16_t status, std::string_view body,
                                std::optional<AiStructuredOutputMode> mode);

}  // namespace pelmor::ai
