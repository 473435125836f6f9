#include "settings/legacy_config_json.h"

#include "support/strict_json.h"

namespace pelmor::git {

support::Decoded<Settings> settings_read_legacy_json(std::string_view text) {
  auto document = support::parse_strict_json(text, {.max_depth = 128});
  if (!document) return std::unexpected(std::move(document.error()));
  return support::read_json<Settings>(*document);
}

}  // namespace pelmor::git
