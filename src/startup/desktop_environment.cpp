#include "startup/desktop_environment.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "support/utf8_decoder.h"

namespace pelmor::startup {

std::expected<std::string, std::string> detect_desktop_environment() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop == nullptr || !support::is_valid_utf8(desktop)) return std::string{};
  std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(desktop, -1), g_free);
  return std::string(lowered.get());
}

}  // namespace pelmor::startup
