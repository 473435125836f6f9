/*
 * Parses the text strictly, then reads the record from the parsed document; a parse error is
 * passed on as it is. The legacy AI fields come back filled, not yet migrated.
 */
#include "settings/legacy_config_json.h"

#include "settings/ai/ai_json_text.h"
#include "support/strict_json.h"

namespace pelmor::settings {

support::Decoded<Settings> settings_read_legacy_json(std::string_view text) {
  const support::StrictJsonOptions options{.max_depth = 128,
                                           .later_key_wins_at = ai::ai_block_map_paths({{"extensions"}, {"ai"}})};
  auto document = support::parse_strict_json(text, options);
  if (!document) return std::unexpected(std::move(document.error()));
  return support::read_json<Settings>(*document);
}

}  // namespace pelmor::settings
