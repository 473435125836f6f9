#include "unicode_case.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "utf8_decoder.h"

namespace pelmor::support {

std::string unicode_lower_case(std::string_view text) {
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // GLib's case mapping is defined for well-formed text only: other bytes are lowered as ASCII.
  if (ascii || !is_valid_utf8(text)) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
  }
  const std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                          g_free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}

}  // namespace pelmor::support
