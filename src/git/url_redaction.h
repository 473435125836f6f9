#pragma once
// Keeps the credentials that users put into remote URLs out of every text this program shows or
// logs.

#include <string>
#include <string_view>

namespace pelmor::git {

// Redacts the credentials of each URL of the form "scheme://user-info@host..." in `text`. For http,
// https, ftp and ftps the whole user information becomes "<redacted>": a lone user name there is
// usually an access token. For other schemes (ssh:// above all) only a password after the user
// name does, so the text still says which account was used. Addresses without a scheme
// ("git@host:path") hold no password and stay as they are.
std::string redact_url_passwords(std::string_view text);

}  // namespace pelmor::git
