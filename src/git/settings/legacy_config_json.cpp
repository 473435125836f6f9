/*
 * Reads settings from JSON text: strict parsing comes first, and its error returns before any
 * field is decoded.
 */
#include "git/settings/legacy_config_json.h"

#include "git/settings/strict_json.h"

namespace pelmor::git {

support::Decoded<Settings> settings_read_legacy_json(std::string_view text) {
  auto document = parse_strict_json(text, 128);
  if (!document) return std::unexpected(std::move(document.error()));
  return support::read_json<Settings>(*document);
}

}  // namespace pelmor::git
