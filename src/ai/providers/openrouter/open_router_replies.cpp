/*
 * Checks the shape of two replies and extracts the wanted strings; a reply of the wrong shape
 * becomes an invalid_response error, not an exception.
 */
#include "ai/providers/openrouter/open_router_replies.h"

#include <nlohmann/json.hpp>

#include "support/control_characters.h"
#include "support/white_space.h"

namespace pelmor::ai::openrouter {

std::expected<std::set<std::string>, AiError> parse_zdr_model_ids(const nlohmann::json& reply) {
  // A reply that is not an object yields end(), so the next line handles it together with a
  // missing "data".
  const auto data = reply.is_object() ? reply.find("data") : reply.end();
  if (data == reply.end() || !data->is_array()) return std::unexpected(ai_error(error_code::invalid_response));
  std::set<std::string> ids;
  for (const auto& element : *data) {
    // An unusable element is skipped without failing the listing, and the set drops repeated ids.
    if (!element.is_object()) continue;
    const auto id = element.find("model_id");
    if (id != element.end() && id->is_string()) ids.insert(id->get<std::string>());
  }
  return ids;
}

std::expected<std::string, AiError> parse_openrouter_oauth_exchange(std::string_view body) {
  const auto invalid = std::unexpected(ai_error(error_code::invalid_response));
  // With exceptions turned off, malformed text gives a discarded value.
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return invalid;
  const auto key = reply.find("key");
  if (key == reply.end() || !key->is_string()) return invalid;
  const auto& text = key->get_ref<const std::string&>();
  // Trimming serves only the blank test; exactly 1024 bytes still pass.
  if (support::trim_white_space(text).empty() || text.size() > 1024 || support::contains_control_character(text))
    return invalid;
  return text;
}

}  // namespace pelmor::ai::openrouter
