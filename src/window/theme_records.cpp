#include "window/theme_records.h"

namespace pelmor::window {

support::Decoded<ThemeDefinition> read_theme_definition(std::string_view toml_text) {
  return support::read_toml_document<ThemeDefinition>(toml_text);
}

}  // namespace pelmor::window
