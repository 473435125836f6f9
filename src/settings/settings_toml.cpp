/*
 * Passes the settings record to the shared TOML reader and writer, whose templates need the codec
 * specialisations included here.
 */
#include "settings/settings_toml.h"

#include "settings/settings_toml_codecs.h"

namespace pelmor::settings {

support::Decoded<Settings> settings_read_toml(std::string_view text) {
  return support::read_toml_document<Settings>(text);
}

std::expected<std::string, std::string> settings_write_toml(const Settings& settings) {
  return support::write_toml_document(settings);
}

}  // namespace pelmor::settings
