#include "url_redaction.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "support/ascii_characters.h"

namespace pelmor::git {

namespace {

constexpr std::string_view scheme_separator = "://";
constexpr std::string_view redaction = "<redacted>";
// Where a URL's authority ends: its path, query or fragment, or the end of the URL in a message.
constexpr std::string_view authority_end_characters = "/?#\\ \t\r\n'\"`<>()[]{}";
// The schemes whose user name alone is a credential as often as not.
constexpr std::array<std::string_view, 4> token_schemes = {"http", "https", "ftp", "ftps"};

bool is_scheme_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// The scheme that ends at `separator`, lowered.
std::string scheme_before(std::string_view text, std::size_t separator) {
  std::size_t start = separator;
  while (start > 0 && is_scheme_character(text[start - 1])) --start;
  return support::ascii_lowered(text.substr(start, separator - start));
}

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
    const bool has_user_info = at != std::string_view::npos && at > authority;
    if (has_user_info && std::ranges::find(token_schemes, scheme_before(text, separator)) != token_schemes.end()) {
      redacted.append(text.substr(copied, authority - copied));
      redacted.append(redaction);
      copied = at;
      continue;
    }
    const std::size_t colon = has_user_info ? text.substr(0, at).find(':', authority) : std::string_view::npos;
    if (colon == std::string_view::npos || colon + 1 == at) {
      redacted.append(text.substr(copied, authority_end - copied));
      copied = authority_end;
      continue;
    }
    redacted.append(text.substr(copied, colon + 1 - copied));
    redacted.append(redaction);
    copied = at;
  }
  redacted.append(text.substr(copied));
  return redacted;
}

}  // namespace pelmor::git
