#include "control_characters.h"

#include <cstddef>

namespace pelmor::support {

bool contains_control_character(std::string_view text, AllowedControls allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\t' && allowed.tab) continue;
    if ((byte == '\n' || byte == '\r') && allowed.line_breaks) continue;
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace pelmor::support
