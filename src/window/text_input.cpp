/*
 * Derives the spell-checking language from the process's locale variables. They are first copied
 * into a plain record, and the choice is then made from that record alone, so it can be exercised
 * without touching the environment.
 */
#include "window/text_input.h"

#include <cstdlib>
#include <string_view>

#include "support/ascii_characters.h"
#include "support/utf8_decoder.h"

namespace pelmor::window {
namespace {

std::optional<std::string> variable(const char* name) {
  // Copied at once, since a later change to the environment may invalidate the pointer.
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> language_of(const std::optional<std::string>& value) {
  if (!value || !support::is_valid_utf8(*value)) return std::nullopt;
  // Cut before the comparison below, so that "C.UTF-8" becomes "C" and is passed over; an empty
  // value is passed over too.
  std::string code = value->substr(0, value->find_first_of("@."));
  if (code.empty()) return std::nullopt;
  for (char& c : code) {
    if (c == '-') c = '_';
  }
  if (support::equals_ignoring_ascii_case(code, "C") || support::equals_ignoring_ascii_case(code, "POSIX"))
    return std::nullopt;
  return code;
}

}  // namespace

LocaleVariables process_locale_variables() { return {variable("LC_ALL"), variable("LC_CTYPE"), variable("LANG")}; }

std::vector<std::string> linux_spell_checking_languages(const LocaleVariables& locale) {
  for (const auto* value : {&locale.lc_all, &locale.lc_ctype, &locale.lang}) {
    if (auto code = language_of(*value)) return {std::move(*code)};
  }
  return {"en_GB"};
}

}  // namespace pelmor::window
