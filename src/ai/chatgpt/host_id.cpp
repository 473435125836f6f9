/*
 * Draws 16 random bytes, fixes the bits that mark them as a version-4 UUID and writes them out as
 * a URN.
 */
#include "ai/chatgpt/host_id.h"

#include "support/crypto.h"

namespace pelmor::ai::chatgpt {

std::expected<std::string, AiError> host_id() {
  auto bytes = support::random_bytes(16);
  if (!bytes) return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
  // The version (4: random) and the variant (RFC 9562) in their fixed bits.
  (*bytes)[6] = static_cast<char>((static_cast<unsigned char>((*bytes)[6]) & 0x0F) | 0x40);
  (*bytes)[8] = static_cast<char>((static_cast<unsigned char>((*bytes)[8]) & 0x3F) | 0x80);
  const std::string digits = support::hex_lower(*bytes);
  // The 32 digits split into groups of 8, 4, 4, 4 and 12; the third group always starts with 4.
  return "urn:uuid:" + digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' +
         digits.substr(16, 4) + '-' + digits.substr(20);
}

}  // namespace pelmor::ai::chatgpt
