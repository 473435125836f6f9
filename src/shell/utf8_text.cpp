/*
 * Checks bytes one decoded character at a time, stopping at the first ill-formed one; an empty
 * text is valid.
 */
#include "shell/utf8_text.h"

#include "support/utf8_decoder.h"

namespace pelmor::shell {

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto character = support::next_utf8_character(bytes);
    if (!character.well_formed) return false;
    bytes.remove_prefix(character.length);
  }
  return true;
}

}  // namespace pelmor::shell
