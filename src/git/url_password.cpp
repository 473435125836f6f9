#include "url_password.h"

#include <algorithm>
#include <utility>

#include "support/url.h"

namespace pelmor::git {

UrlWithoutPassword split_url_password(std::string_view url) {
  constexpr std::string_view scheme_separator = "://";
  const std::size_t separator = url.find(scheme_separator);
  if (separator == std::string_view::npos) return {.url = std::string(url), .password = std::nullopt};
  const std::size_t authority = separator + scheme_separator.size();
  const std::size_t authority_end = std::min(url.find_first_of("/?#", authority), url.size());
  const std::size_t at = url.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < authority) return {.url = std::string(url), .password = std::nullopt};
  const std::size_t colon = url.substr(0, at).find(':', authority);
  if (colon == std::string_view::npos) return {.url = std::string(url), .password = std::nullopt};
  std::string without(url.substr(0, colon));
  without.append(url.substr(at));
  return {.url = std::move(without), .password = support::percent_decoded(url.substr(colon + 1, at - colon - 1))};
}

GitCommandLine with_url_password(GitArgumentList arguments, const std::optional<std::string>& password) {
  if (!password) return {.arguments = std::move(arguments), .environment = {}};
  // The helper's text holds only the variable's name; the shell reads its value from git's
  // environment. An empty helper first clears the ones the user configured.
  GitArgumentList line = {"-c", "credential.helper=", "-c",
                          "credential.helper=!f() { test \"$1\" = get && printf 'password=%s\\n' \"$" +
                              std::string(url_password_variable) + "\"; }; f"};
  line.insert(line.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
  return {.arguments = std::move(line), .environment = {{std::string(url_password_variable), *password}}};
}

}  // namespace pelmor::git
