#pragma once
// Keeps passwords that users put into remote URLs out of every text this program shows.

#include <string>
#include <string_view>

namespace pelmor::git {

// Replaces the password of each URL of the form "scheme://user:password@host..." in `text` with
// "<redacted>". The user name stays, so the text still says which account was used.
std::string redact_url_passwords(std::string_view text);

}  // namespace pelmor::git
