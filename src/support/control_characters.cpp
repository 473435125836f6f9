/*
 * Both public functions walk the bytes with one shared test, control_at, so the check finds
 * something exactly when the removal would drop something.
 */
#include "control_characters.h"

#include <cstddef>

namespace pelmor::support {
namespace {

// The length of the control character at `i`, or 0 when there is none there.
std::size_t control_at(std::string_view text, std::size_t i, AllowedControls allowed) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte == '\t' && allowed.tab) return 0;
  if ((byte == '\n' || byte == '\r') && allowed.line_breaks) return 0;
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

std::string without_control_characters(std::string_view text, AllowedControls allowed) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t length = control_at(text, i, allowed); length > 0) {
      i += length;
      continue;
    }
    kept.push_back(text[i++]);
  }
  return kept;
}

bool contains_control_character(std::string_view text, AllowedControls allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (control_at(text, i, allowed) > 0) return true;
  }
  return false;
}

}  // namespace pelmor::support
