#include "payload.h"

#include "support/strict_json.h"

namespace pelmor {

std::expected<nlohmann::json, std::string> read_payload(std::string_view command, std::string_view payload_json) {
  auto document = support::parse_strict_json(payload_json, {.max_depth = max_payload_depth});
  if (!document) {
    return std::unexpected("invalid payload for command `" + std::string(command) + "`: " + document.error());
  }
  return std::move(*document);
}

}  // namespace pelmor
