#include "ai/providers/openrouter/open_router_replies.h"

#include <nlohmann/json.hpp>

#include "support/white_space.h"

namespace pelmor::ai::openrouter {

namespace {

// U+0000 to U+001F, U+007F, and U+0080 to U+009F, which UTF-8 writes as C2 80 to C2 9F.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<std::set<std::string>, AiError> parse_zdr_model_ids(const nlohmann::json& reply) {
  const auto data = reply.is_object() ? reply.find("data") : reply.end();
  if (data == reply.end() || !data->is_array()) return std::unexpected(ai_error(error_code::invalid_response));
  std::set<std::string> ids;
  for (const auto& element : *data) {
    if (!element.is_object()) continue;
    const auto id = element.find("model_id");
    if (id != element.end() && id->is_string()) ids.insert(id->get<std::string>());
  }
  return ids;
}

std::expected<std::string, AiError> parse_openrouter_oauth_exchange(std::string_view body) {
  const auto invalid = std::unexpected(ai_error(error_code::invalid_response));
  const auto reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return invalid;
  const auto key = reply.find("key");
  if (key == reply.end() || !key->is_string()) return invalid;
  const auto& text = key->get_ref<const std::string&>();
  if (support::trim_white_space(text).empty() || text.size() > 1024 || has_control_character(text)) return invalid;
  return text;
}

}  // namespace pelmor::ai::openrouter
