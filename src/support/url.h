#pragma once
// Absolute URLs as the WHATWG URL standard parses and serialises them, for the addresses people
// type into the settings (the update feed, AI endpoints). Parsing is the standard's without a base
// URL, and its failures are described by short texts ("relative URL without a base", "empty host",
// "invalid port number", ...). A host with characters outside ASCII goes through IDNA (UTS 46) to
// its ASCII form, and one IDNA refuses gives "invalid international domain name"; the validity
// rules are IDNA2008's, so a name of symbols such as "☃.net" is refused where the standard
// would take it. What is left out: Windows drive letters in file URLs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmor::support {

// A parsed URL, each part already in its serialised form.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;      // a domain, a dotted IPv4 address or "[IPv6]"; may be empty
  std::optional<std::uint16_t> port;    // none when absent or the scheme's default
  std::string path;                     // "/"-separated segments, or the opaque path of "mailto:x"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};

std::expected<Url, std::string> parse_url(std::string_view text);

// The URL written out again; parsing the result gives the same URL.
std::string serialise_url(const Url& url);

// `reference` taken relative to `base`, a URL with a host: an absolute URL stays as it is, "//host"
// keeps the base's scheme, "/path" its origin, "?query" and "#fragment" its path, and any other
// text replaces the base path's last segment. "." and ".." segments are resolved.
std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference);

// The pairs as an application/x-www-form-urlencoded query: name=value joined by "&", a space as
// "+", and every byte besides letters, digits and "*-._" as %XX.
std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

// The bytes that "%XX" escapes stand for; a "%" not followed by two hexadecimal digits stays.
std::string percent_decoded(std::string_view text);

// The text as one path segment or query value: every byte outside letters, digits and "-._~" as
// %XX, so that "/", "?", "#", "&", "+" and "@" cannot change what the URL means.
std::string percent_encoded_component(std::string_view text);

}  // namespace pelmor::support
