#include "url_redaction.h"

namespace pelmor::git {

namespace {

constexpr std::string_view scheme_separator = "://";
// Where a URL's authority ends: its path, query or fragment, or the end of the URL in a message.
constexpr std::string_view authority_end_characters = "/?#\\ \t\r\n'\"`<>()[]{}";

}  // namespace

std::string redact_url_passwords(std::string_view text) {
  std::string redacted;
  redacted.reserve(text.size());
  std::size_t copied = 0;
  for (auto separator = text.find(scheme_separator); separator != std::string_view::npos;
       separator = text.find(scheme_separator, copied)) {
    const std::size_t authority = separator + scheme_separator.size();
    const std::size_t authority_end = std::min(text.find_first_of(authority_end_characters, authority), text.size());
    // Git splits user information from the host at the last '@' and the user from the password at
    // the first ':', so a password may itself hold '@'.
    const std::size_t at = text.substr(0, authority_end).rfind('@');
    const std::size_t colon = at == std::string_view::npos || at < authority ? std::string_view::npos
                                                                             : text.substr(0, at).find(':', authority);
    if (colon == std::string_view::npos || colon + 1 == at) {
      redacted.append(text.substr(copied, authority_end - copied));
      copied = authority_end;
      continue;
    }
    redacted.append(text.substr(copied, colon + 1 - copied));
    redacted.append("<redacted>");
    copied = at;
  }
  redacted.append(text.substr(copied));
  return redacted;
}

}  // namespace pelmor::git
