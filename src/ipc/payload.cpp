/*
 * Turns a page's argument text into a document, with the cheap length check ahead of the parse;
 * both refusals go through one helper, so each names the command.
 */
#include "payload.h"

#include "support/strict_json.h"

namespace pelmor {

namespace {

std::string refusal(std::string_view command, std::string_view detail) {
  return "invalid payload for command `" + std::string(command) + "`: " + std::string(detail);
}

}  // namespace

std::expected<nlohmann::json, std::string> read_payload(std::string_view command, std::string_view payload_json) {
  if (payload_json.size() > max_payload_bytes) {
    // The shift turns bytes into MiB: 32 << 20 bytes reads as 32.
    return std::unexpected(refusal(command, "longer than " + std::to_string(max_payload_bytes >> 20) + " MiB"));
  }
  auto document = support::parse_strict_json(
      payload_json, {.max_depth = max_payload_depth, .max_text_bytes = max_payload_text_bytes});
  if (!document) return std::unexpected(refusal(command, document.error()));
  return std::move(*document);
}

}  // namespace pelmor
