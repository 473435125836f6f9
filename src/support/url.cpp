/*
 * Parses URL text into a Url, writes it back as text, resolves references against a base, and
 * encodes form data and components. parse_url cleans the input, reads the scheme, cuts off the
 * fragment, then hands the authority to parse_authority and the path to parse_path. Scheme comes
 * first because it decides whether a URL is "special", which changes the separators, host rules
 * and encode sets used afterwards. Failures travel up as message strings in std::expected.
 * resolve_url builds an absolute string from the base and parses that, so relative references get
 * the same normalisation as absolute ones.
 */
#include "url.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "ascii_characters.h"

namespace pelmor::support {
namespace {

using Failure = std::unexpected<std::string>;

constexpr std::string_view empty_host = "empty host";
constexpr std::string_view invalid_port = "invalid port number";
constexpr std::string_view invalid_ipv4 = "invalid IPv4 address";
constexpr std::string_view invalid_ipv6 = "invalid IPv6 address";
constexpr std::string_view invalid_domain_character = "invalid domain character";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only for characters that is_hex accepts; callers check first. 'B' is lowered to 'b',
// giving 1 + 10 = 11.
int hex_value(char c) { return is_ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10; }

// Schemes must already be in lower case, as parse_url leaves them. The result serves two purposes:
// dropping a redundant port and, through is_special, recognising the scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "file" has no default port, so it has to be named apart from the others.
bool is_special(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

// The percent-encode sets: which ASCII bytes besides controls are written as %XX. Controls and
// every byte outside ASCII always are.
constexpr std::string_view c0_control_set = "";
// '%' is in none of the sets that follow, so escapes already in the input survive: "a%20b" stays
// as it is, and encoding a parsed part again does not double its escapes.
constexpr std::string_view fragment_set = " \"<>`";
constexpr std::string_view query_set = " \"#<>";
// Adds the apostrophe to query_set, for the queries of special schemes only.
constexpr std::string_view special_query_set = " \"#<>'";
constexpr std::string_view path_set = " \"#<>?`{}";
// Holds ':', '@' and '/' so that a user name or password containing them cannot be read as a
// separator once serialise_url has joined the parts.
constexpr std::string_view userinfo_set = " \"#<>?`{}/:;=@[\\]^|";

void percent_encode(std::string_view text, std::string_view set, std::string& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const char c : text) {
    // char may be signed, so the byte is made unsigned before the range test and the shift;
    // otherwise bytes from 0x80 up could give a negative index into digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || set.find(c) != std::string_view::npos) {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0x0F];
    } else {
      out += c;
    }
  }
}

std::string percent_encoded(std::string_view text, std::string_view set) {
  std::string out;
  percent_encode(text, set, out);
  return out;
}

// One part of an IPv4 address: decimal, octal after a leading 0, hexadecimal after 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && ascii_lower(part[1]) == 'x') {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  // A bare "0x" has no digits left after the prefix and so counts as 0.
  std::uint64_t value = 0;
  for (const char c : part) {
    const bool valid = radix == 16 ? is_hex(c) : (radix == 8 ? c >= '0' && c <= '7' : is_ascii_digit(c));
    if (!valid) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(hex_value(c));
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too large either way; keeps it from wrapping
  }
  return value;
}

// Keeps empty parts, so n separators give n + 1 parts and the result has at least one element,
// which lets callers use back() unchecked. The parts are views into `text` and must not outlive
// it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Whether the standard reads the host as an IPv4 address: its last label (a trailing dot aside) is
// a number.
bool ends_in_a_number(std::string_view host) {
  auto labels = split(host, '.');
  if (labels.back().empty()) {
    if (labels.size() == 1) return false;
    labels.pop_back();
  }
  const std::string_view last = labels.back();
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  // Nothing after "0x" also passes, since all_of holds for an empty range; ipv4_number agrees and
  // reads it as 0.
  return last.size() >= 2 && last[0] == '0' && ascii_lower(last[1]) == 'x' &&
         std::ranges::all_of(last.substr(2), is_hex);
}

std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return Failure(std::string(invalid_ipv4));
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return Failure(std::string(invalid_ipv4));
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Failure(std::string(invalid_ipv4));
  }
  // With n numbers the last one covers 5 - n bytes. For "1.2.3" that is 2 bytes, so it must be
  // below 65536, and the address comes out as 1.2.0.3.
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return Failure(std::string(invalid_ipv4));
  std::uint64_t address = numbers.back();
  // The number at index i is byte i from the left, so it moves up by 24, 16 or 8 bits. The range
  // checks above keep the fields from overlapping, which makes adding them exact.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Expects the text without its brackets. Pieces are stored from the left as they are read; if "::"
// was seen, those after it are moved to the right end once the total is known.
std::expected<std::array<std::uint16_t, 8>, std::string> parse_ipv6_pieces(std::string_view text) {
  const Failure failure{std::string(invalid_ipv6)};
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  // Index of the first piece after "::", unset until one is seen. The "::" itself takes up one
  // piece, which stays zero, so it can't stand for nothing.
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  // Reading past the end yields '\0', which is neither a hex digit, a colon nor a dot, so the
  // lookaheads below need no bounds checks.
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return failure;
    i = 2;
    compress = ++piece;
  }
  while (i < text.size()) {
    if (piece == 8) return failure;
    // The colon that ends a piece is consumed with that piece, so a colon here is the second of a
    // "::". Only one is allowed, as two would leave the gap lengths undecided.
    if (text[i] == ':') {
      if (compress) return failure;
      ++i;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && is_hex(at(i))) {
      value = value * 16 + static_cast<std::uint32_t>(hex_value(text[i]));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // The last 32 bits written as an IPv4 address.
      if (length == 0) return failure;
      // The digits were read as hexadecimal, so step back and read them again as decimal.
      i -= length;
      // The IPv4 form fills two pieces, so it can start no later than piece 6.
      if (piece > 6) return failure;
      int seen = 0;
      while (i < text.size()) {
        std::optional<std::uint32_t> number;
        if (seen > 0) {
          if (text[i] != '.' || seen >= 4) return failure;
          ++i;
        }
        if (!is_ascii_digit(at(i))) return failure;
        while (is_ascii_digit(at(i))) {
          const auto digit = static_cast<std::uint32_t>(text[i] - '0');
          // The optional tells "no digit yet" from "0 read": a digit following a 0 is refused,
          // while a lone 0 is accepted.
          if (number == 0u) return failure;  // no leading zeros
          number = number.value_or(0) * 10 + digit;
          if (*number > 255) return failure;
          ++i;
        }
        // Two decimal numbers share one piece, the first ending up in the high byte: 192 then 168
        // gives 192 * 256 + 168 = 0xC0A8. The piece advances after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return failure;
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single colon at the very end promises a piece that never comes.
      if (i == text.size()) return failure;
    } else if (i < text.size()) {
      return failure;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, swapping zeros into their old
    // places. For "::1", compress is 1 and piece is 2, so one swap exchanges address[1] with
    // address[7].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return failure;
  }
  return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_length = 1;
  // Starting from a length of 1 with a strict comparison means a lone zero piece is never
  // shortened and the earlier of two equal runs wins. If no run qualifies, best_start stays 8,
  // which matches no index.
  for (std::size_t start = 0; start < 8;) {
    std::size_t end = start;
    while (end < 8 && address[end] == 0) ++end;
    if (end - start > best_length) {
      best_start = start;
      best_length = end - start;
    }
    start = end == start ? start + 1 : end;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // The piece before the run has already written its own colon, so one more completes the
      // "::"; at index 0 there is none before it and both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    std::uint16_t value = address[i];
    do {
      piece.insert(piece.begin(), digits[value & 0x0F]);
      value = static_cast<std::uint16_t>(value >> 4);
    } while (value != 0);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// UTS 46 processing as the URL standard asks for it (nontransitional, no STD3 rules), so that a
// host is compared and sent in the one ASCII form its name stands for.
std::optional<std::string> international_domain_to_ascii(const std::string& domain) {
  char* raw = nullptr;
  // On success the library allocates the result, which must be released with idn2_free rather than
  // delete.
  if (idn2_to_ascii_8z(domain.c_str(), &raw, IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
  const std::unique_ptr<char, decltype(&idn2_free)> ascii(raw, &idn2_free);
  // A name of characters that map to nothing, such as a soft hyphen alone, is no host.
  if (*ascii == '\0') return std::nullopt;
  return std::string(ascii.get());
}

bool is_forbidden_host_character(char c) {
  // The length is given explicitly because the list begins with a NUL, where a plain C string
  // would end.
  static constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return forbidden.find(c) != std::string_view::npos;
}

// Brackets mean IPv6 for any scheme. Otherwise a non-special host is kept as opaque text with its
// case and escapes, while a special one is decoded, mapped to ASCII, lowered, checked and possibly
// read as IPv4.
std::expected<std::string, std::string> parse_host(std::string_view text, bool special) {
  if (text.starts_with('[')) {
    if (!text.ends_with(']')) return Failure(std::string(invalid_ipv6));
    auto pieces = parse_ipv6_pieces(text.substr(1, text.size() - 2));
    if (!pieces) return Failure(std::move(pieces.error()));
    return serialise_ipv6(*pieces);
  }
  if (!special) {
    if (std::ranges::any_of(text, is_forbidden_host_character)) return Failure(std::string(invalid_domain_character));
    return percent_encoded(text, c0_control_set);
  }
  std::string domain = percent_decoded(text);
  if (std::ranges::any_of(domain, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    auto ascii = international_domain_to_ascii(domain);
    if (!ascii) return Failure(std::string("invalid international domain name"));
    domain = std::move(*ascii);
  }
  std::ranges::transform(domain, domain.begin(), ascii_lower);
  const bool forbidden = std::ranges::any_of(domain, [](char c) {
    // A '%' still here is either part of a malformed escape or came from "%25"; neither may appear
    // in a domain.
    return is_forbidden_host_character(c) || static_cast<unsigned char>(c) < 0x20 || c == '%' || c == 0x7F;
  });
  if (forbidden) return Failure(std::string(invalid_domain_character));
  // Once the last label is a number, the host is an IPv4 address or an error; it never falls back
  // to being a name, so "example.1" fails.
  if (ends_in_a_number(domain)) return parse_ipv4(domain);
  return domain;
}

bool is_single_dot(std::string_view segment) { return segment == "." || segment == "%2e" || segment == "%2E"; }

bool is_double_dot(std::string_view segment) {
  // The shortest form is ".." and the longest "%2e%2e", so other lengths are turned away before
  // the copy is made.
  if (segment.size() < 2 || segment.size() > 6) return false;
  std::string folded(segment);
  std::ranges::transform(folded, folded.begin(), ascii_lower);
  return folded == ".." || folded == ".%2e" || folded == "%2e." || folded == "%2e%2e";
}

// The path of a hierarchical URL: its segments with "." and ".." resolved, each percent-encoded.
std::string parse_path(std::string_view text, bool special) {
  // The segments are views into this copy, so it has to live until the loop is done.
  std::string normalised(text);
  if (special) std::ranges::replace(normalised, '\\', '/');
  std::string_view rest = normalised;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  std::vector<std::string> segments;
  const auto parts = split(rest, '/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (is_double_dot(parts[i])) {
      // At the root there is nothing to remove, and the extra ".." is dropped.
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the end names a folder, so an empty segment is added to keep the trailing
      // slash: "/a/b/.." gives "/a/", not "/a".
      if (last) segments.emplace_back();
    } else if (is_single_dot(parts[i])) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encoded(parts[i], path_set));
    }
  }
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path;
}

// Fills in the user name, password, host and port of `url`. Its scheme must be set beforehand,
// since the port is compared with that scheme's default.
std::expected<void, std::string> parse_authority(std::string_view authority, bool special, Url& url) {
  std::string_view host_and_port = authority;
  // The last '@' separates the user information, so earlier ones belong to it: in "a@b@host" the
  // user name is "a@b", stored as "a%40b".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    host_and_port = authority.substr(at + 1);
    const auto colon = userinfo.find(':');
    url.username = percent_encoded(userinfo.substr(0, colon), userinfo_set);
    if (colon != std::string_view::npos) url.password = percent_encoded(userinfo.substr(colon + 1), userinfo_set);
    if (host_and_port.empty()) return Failure(std::string(empty_host));
  }
  // Looks for the colon before the port, passing over those inside brackets, so "[::1]:8080"
  // splits after the ']'.
  std::size_t colon = std::string_view::npos;
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_and_port.size(); ++i) {
    if (host_and_port[i] == '[') in_brackets = true;
    if (host_and_port[i] == ']') in_brackets = false;
    if (host_and_port[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = host_and_port.substr(0, colon);
  if (host_text.empty()) {
    if (special) return Failure(std::string(empty_host));
    url.host = "";
  } else {
    auto host = parse_host(host_text, special);
    if (!host) return Failure(std::move(host.error()));
    url.host = std::move(*host);
  }
  if (colon == std::string_view::npos) return {};
  const std::string_view port_text = host_and_port.substr(colon + 1);
  if (!std::ranges::all_of(port_text, is_ascii_digit)) return Failure(std::string(invalid_port));
  // A colon with no digits after it, as in "host:", is accepted and means no port.
  if (port_text.empty()) return {};
  std::uint32_t port = 0;
  for (const char c : port_text) {
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit also keeps a long run of digits from overflowing `port`.
    if (port > 65535) return Failure(std::string(invalid_port));
  }
  if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
  return {};
}

// The standard first drops controls and spaces at both ends, and tabs and line breaks anywhere.
std::string preprocessed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

// Makes a single pass and leaves malformed escapes alone: "%4" and "%zz" stay as written, and
// "%2541" becomes "%41", not "A". The result may hold any bytes, not just valid UTF-8.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::expected<Url, std::string> parse_url(std::string_view text) {
  // `rest` and the views cut from it point into this string, so it must stay alive throughout the
  // parse.
  const std::string input = preprocessed(text);
  std::string_view rest = input;
  std::size_t scheme_end = 0;
  if (!rest.empty() && is_alpha(rest[0])) {
    scheme_end = 1;
    while (scheme_end < rest.size() &&
           (is_alpha(rest[scheme_end]) || is_ascii_digit(rest[scheme_end]) || rest[scheme_end] == '+' ||
            rest[scheme_end] == '-' || rest[scheme_end] == '.')) {
      ++scheme_end;
    }
  }
  if (scheme_end == 0 || scheme_end == rest.size() || rest[scheme_end] != ':') {
    return Failure(std::string("relative URL without a base"));
  }
  Url url;
  url.scheme = std::string(rest.substr(0, scheme_end));
  std::ranges::transform(url.scheme, url.scheme.begin(), ascii_lower);
  rest.remove_prefix(scheme_end + 1);
  const bool special = is_special(url.scheme);

  // The fragment, then the query, are what follow the first "#" and the first "?" before it.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = percent_encoded(rest.substr(hash + 1), fragment_set);
    rest = rest.substr(0, hash);
  }
  const auto is_separator = [&](char c) { return c == '/' || (special && c == '\\'); };
  if (url.scheme == "file") {
    url.host = "";
    if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
      rest.remove_prefix(2);
      std::size_t end = 0;
      while (end < rest.size() && !is_separator(rest[end]) && rest[end] != '?') ++end;
      if (end != 0) {
        auto host = parse_host(rest.substr(0, end), true);
        if (!host) return Failure(std::move(host.error()));
        // "localhost" is folded into the empty host, giving one form for local files.
        if (*host != "localhost") url.host = std::move(*host);
      }
      rest.remove_prefix(end);
    }
  } else if (special) {
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  }
  if (special && url.scheme != "file") {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end]) && rest[end] != '?') ++end;
    if (auto parsed = parse_authority(rest.substr(0, end), true, url); !parsed) return Failure(parsed.error());
    rest.remove_prefix(end);
  } else if (!special && rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?') ++end;
    if (auto parsed = parse_authority(rest.substr(0, end), false, url); !parsed) return Failure(parsed.error());
    rest.remove_prefix(end);
  }

  const auto question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = percent_encoded(rest.substr(question + 1), special ? special_query_set : query_set);
  }
  const std::string_view path = rest.substr(0, question);
  // Only a URL with neither an authority nor a leading slash gets here. Its path is not split, so
  // dots and slashes in it have no special meaning.
  if (!special && !url.host && !path.starts_with('/')) {
    url.path = percent_encoded(path, c0_control_set);  // an opaque path, as in "mailto:someone"
  } else if (special || !path.empty()) {
    // A special URL without a path gets "/", because parse_path turns empty text into a single
    // empty segment; for other schemes an empty path stays empty.
    url.path = parse_path(path, special);
  }
  return url;
}

std::string serialise_url(const Url& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  } else if (url.path.starts_with("//")) {
    out += "/.";  // keeps the first empty segment from reading as an authority
  }
  out += url.path;
  // A query that is present but empty still writes its "?", which keeps "/a?" distinct from "/a";
  // the fragment works likewise.
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace pelmor::support

namespace pelmor::support {
namespace {

void encode_byte(unsigned char byte, std::string& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

bool is_alphanumeric(char c) { return is_alpha(c) || is_ascii_digit(c); }

}  // namespace

// A reference that parses alone is returned as it is. Any other needs a base with a host, so an
// opaque base such as "mailto:someone" fails.
std::expected<Url, std::string> resolve_url(const Url& base, std::string_view reference) {
  if (auto absolute = parse_url(reference)) return absolute;
  if (!base.host) return Failure(std::string("relative URL without a base"));
  const std::string trimmed = preprocessed(reference);
  const std::string_view text = trimmed;
  // Stripped of path, query and fragment, the copy serialises to just the scheme, user
  // information, host and port.
  Url origin = base;
  origin.path.clear();
  origin.query.reset();
  origin.fragment.reset();
  const std::string authority = serialise_url(origin);
  const auto is_slash = [](char c) { return c == '/' || c == '\\'; };
  std::string absolute;
  if (text.size() >= 2 && is_slash(text[0]) && is_slash(text[1])) {
    absolute = base.scheme + ":" + std::string(text);
  } else if (!text.empty() && is_slash(text[0])) {
    absolute = authority + std::string(text);
  } else if (text.empty() || text[0] == '#') {
    // An empty or fragment-only reference points into the same document, so the base's query is
    // kept; the base's own fragment is dropped.
    absolute = authority + base.path + (base.query ? "?" + *base.query : "") + std::string(text);
  } else if (text[0] == '?') {
    absolute = authority + base.path + std::string(text);
  } else {
    // The reference replaces everything after the last slash: "c" against "/a/b" gives "/a/c". Any
    // ".." left in the joined path is resolved by parse_path in the final parse.
    const auto last_slash = base.path.rfind('/');
    const std::string folder = last_slash == std::string::npos ? "/" : base.path.substr(0, last_slash + 1);
    absolute = authority + folder + std::string(text);
  }
  return parse_url(absolute);
}

// Pairs keep their order and duplicates. ("a b", "c&d") becomes "a+b=c%26d"; a literal '+' is
// written as %2B, so it can't be confused with a space.
std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const auto append = [](std::string_view text, std::string& out) {
    for (const char c : text) {
      if (is_alphanumeric(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        encode_byte(static_cast<unsigned char>(c), out);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Even a pair with an empty name and value writes "=", so `out` is empty only before the first
    // pair.
    if (!out.empty()) out += '&';
    append(name, out);
    out += '=';
    append(value, out);
  }
  return out;
}

// For a single value placed inside a URL. Unlike percent_encode it escapes '%' too, so text that
// is already encoded would be encoded twice; a space becomes %20, not '+'.
std::string percent_encoded_component(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (is_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      encode_byte(static_cast<unsigned char>(c), out);
    }
  }
  return out;
}

}  // namespace pelmor::support
