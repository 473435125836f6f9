/*
 * Refuses a text whose size in bytes, not characters, is over the limit; one exactly at the limit
 * passes.
 */
#include "settings/settings_limits.h"

#include <fmt/format.h>

namespace pelmor::settings {

std::expected<void, std::string> check_text_length(std::string_view label, std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return {};
  return std::unexpected(fmt::format("{} is too long: {} bytes, at most {}.", label, text.size(), limit));
}

}  // namespace pelmor::settings
