#pragma once
// What a failed reply of the ChatGPT account service means: its own error code mapped onto ours,
// a detail of the status, the body's shape and the identifiers safe to show, and the reply's
// diagnostics.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_error.h"
#include "support/http_client.h"

namespace pelmor::ai::chatgpt {

// The service's code ("/error/code", else "/response/error/code", else "code") by its table; with
// none or an unknown one, by the status: 401 sign-in required, 403 not eligible, else unavailable.
// The detail is "status=N; shape=S" and then "code=", "param=" and "request=", each only when it
// passes `redacted_diagnostic_value`. An error event of the stream is read at status 200.
AiError provider_error(std::uint16_t status, const std::vector<support::HttpHeader>& headers,
                       const nlohmann::json& body);

}  // namespace pelmor::ai::chatgpt
