/*
 * Turns the TOML text of a theme into a ThemeDefinition. The shared document reader does the
 * walking and comes to the codec below for each token group.
 */
#include "window/theme_records.h"

#include <cstddef>

#include "support/toml_record.h"

namespace pelmor::support {

template <typename Group>
struct TomlFieldCodec<window::ThemeGroupCodec<Group>> {
  static TomlReadResult read_toml(const toml::node& value, Group& out) {
    if (value.is_date() || value.is_time() || value.is_date_time()) {
      using Rows = record_codec::Rows<Group>;
      // The first required key in the order of Rows is the one reported; a group without required
      // keys reads successfully and leaves `out` as it was.
      for (std::size_t i = 0; i < record_codec::field_count<Group>; ++i) {
        if (Rows::rules[i].read == ReadRule::required) return toml_failure(value, missing_field_text(Rows::keys[i]));
      }
      return {};
    }
    return TomlCodec<Group>::read_toml(value, out);
  }
};

}  // namespace pelmor::support

namespace pelmor::window {

support::Decoded<ThemeDefinition> read_theme_definition(std::string_view toml_text) {
  return support::read_toml_document<ThemeDefinition>(toml_text);
}

}  // namespace pelmor::window
