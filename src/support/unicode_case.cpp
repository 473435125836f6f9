#include "unicode_case.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "ascii_characters.h"
#include "utf8_decoder.h"

namespace pelmor::support {

std::string unicode_lower_case(std::string_view text) {
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // GLib's case mapping is defined for well-formed text only: other bytes are lowered as ASCII.
  if (ascii || !is_valid_utf8(text)) return ascii_lowered(text);
  const std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())),
                                                          g_free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}

}  // namespace pelmor::support
