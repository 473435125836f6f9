#pragma once
// Two small OpenRouter replies: the listing of models served with zero data retention, and the
// sign-in's key exchange.

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ai/ai_error.h"

namespace pelmor::ai::openrouter {

// The "model_id" strings of the listing's "data" array; "invalidResponse" when there is no array.
std::expected<std::set<std::string>, AiError> parse_zdr_model_ids(const nlohmann::json& reply);

// The API key of the key exchange's reply, exactly as sent. "invalidResponse", never holding the
// key, for a body that is not JSON, a missing or blank key, one over 1024 bytes, and one with a
// control character (C0, DEL or C1): it goes into request headers.
std::expected<std::string, AiError> parse_openrouter_oauth_exchange(std::string_view body);

}  // namespace pelmor::ai::openrouter
