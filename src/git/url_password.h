#pragma once
// Keeps the password a user wrote into a URL ("https://user:password@host/...") off git's command
// line, where any local user can read it while git runs: the URL goes without it, and git asks a
// credential helper of the run for it, the helper reading it from git's own environment.

#include <optional>
#include <string>
#include <string_view>

#include "git_arguments.h"
#include "git_program.h"

namespace pelmor::git {

// The name of the variable through which a run's credential helper reads the password.
inline constexpr std::string_view url_password_variable = "PELMOR_URL_PASSWORD";

struct UrlWithoutPassword {
  std::string url;                      // the URL with ":password" left out; the user name stays
  std::optional<std::string> password;  // percent-decoded, as git reads it; nullopt: the URL had none
};

// Splits the password from a URL of the form "scheme://user:password@host...". Git parts the user
// information from the host at the last '@' before the path and the user from the password at the
// first ':'. Any other text (no scheme, no password) comes back whole.
UrlWithoutPassword split_url_password(std::string_view url);

// The URL as a reply to a page carries it: without its password (the user name stays), which the
// page neither shows nor needs; git keeps the whole URL in the configuration.
inline std::string url_without_password(std::string_view url) { return split_url_password(url).url; }

// A git command line and the variables only its own process gets.
struct GitCommandLine {
  GitArgumentList arguments;     // after the program, "-c" overrides first
  EnvironmentPairs environment;  // for this run alone
};

// `arguments` run with `password` handed to git by a credential helper of the run. The helper is
// the only one (the user's are reset for the run, so no stored login is tried first or saved over),
// and it answers only "get".
GitCommandLine with_url_password(GitArgumentList arguments, const std::optional<std::string>& password);

}  // namespace pelmor::git
