/*
 * Computes the AWS signature headers for one request without changing the request itself. The URL,
 * headers and body are first brought into a canonical text, whose hash goes into the string to
 * sign together with the time and the scope. A key derived from the secret, date, region and
 * service then signs that string. The receiver repeats the same steps, so a difference of one byte
 * in the canonical form makes the signature fail. The helpers each produce one part of that form,
 * and sigv4_sign joins them in the fixed order.
 */
#include "ai/api/aws_sigv4.h"

#include <algorithm>
#include <array>
#include <map>

#include "support/crypto.h"
#include "support/url.h"

namespace pelmor::ai {

namespace {

// Headers that proxies and clients may change on the way: signing them would break the signature.
constexpr std::array<std::string_view, 4> unsigned_headers{"authorization", "user-agent", "x-amzn-trace-id",
                                                           "transfer-encoding"};

// Each segment as a URI component, the "/" between them kept.
std::string encoded_path(std::string_view path) {
  // The path is encoded as it stands in the URL, escapes included, so "/a%20b" becomes "/a%2520b".
  // Splitting at "/" first keeps the separators from being encoded.
  std::string out;
  while (true) {
    const std::size_t slash = path.find('/');
    out += support::percent_encoded_component(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    out += '/';
    path.remove_prefix(slash + 1);
  }
}

// "." and ".." resolved and empty segments dropped, a trailing "/" kept: the path AWS signs.
std::string normalised_path(std::string_view path) {
  if (path.empty()) return "/";
  // Segments are kept as a stack, from which ".." removes the last one; at the root it removes
  // nothing. For example, "/a/./b//../c/" keeps a and b, drops b again, adds c and gives "/a/c/".
  std::vector<std::string_view> kept;
  std::string_view rest = path;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out = path.front() == '/' ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Without the check for kept segments, the path "/" would come out as "//".
  if (path.back() == '/' && !kept.empty()) out += '/';
  return out;
}

// Decoding before encoding gives every escape one spelling, however the URL wrote it. A key
// without "=" gets an empty value, so "b=2&a" becomes "a=&b=2".
std::string canonical_query(const std::optional<std::string>& query) {
  if (!query || query->empty()) return "";
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string_view rest = *query;
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t equals = pair.find('=');
    const std::string_view key = pair.substr(0, equals);
    // Only the first "=" separates: "a=b=c" has the value "b=c", whose own "=" is then encoded.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    pairs.emplace_back(support::percent_encoded_component(support::percent_decoded(key)),
                       support::percent_encoded_component(support::percent_decoded(value)));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  // Sorted after encoding, by key and then by value, because the order must be that of the encoded
  // text.
  std::ranges::sort(pairs);
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += key + '=' + value;
  }
  return out;
}

// Runs of blanks as one space, none at the ends.
std::string canonical_value(std::string_view value) {
  std::string out;
  bool blank = false;
  for (const char c : value) {
    if (c == ' ' || c == '\t') {
      // A blank is only noted here and written once another character follows, which drops
      // trailing blanks; leading ones are not even noted. "  a  b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string amz_date(std::time_t at) {
  std::tm parts{};
  gmtime_r(&at, &parts);
  // Eight date digits, "T", six time digits and "Z" make 16 characters, plus the terminating null.
  // The time is UTC, as the "Z" states.
  std::array<char, 17> text{};
  std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &parts);
  return text.data();
}

}  // namespace

std::expected<std::vector<SigV4Header>, std::string> sigv4_sign(const SigV4Request& request,
                                                                const IamCredentials& credentials,
                                                                std::string_view service, std::string_view region,
                                                                std::time_t at) {
  const auto url = support::parse_url(request.url);
  if (!url) return std::unexpected(url.error());
  if (!url->host || url->host->empty()) return std::unexpected("no host");

  const std::string date_time = amz_date(at);
  // Cut from the full timestamp instead of read separately, so the scope's date always agrees with
  // x-amz-date.
  const std::string date = date_time.substr(0, 8);

  std::vector<SigV4Header> added{{"x-amz-date", date_time, false}};
  if (credentials.session_token) added.push_back({"x-amz-security-token", *credentials.session_token, true});

  // Name to values in request order; the signature's own headers replace any the request had.
  std::map<std::string, std::vector<std::string>> signed_values;
  for (const auto& [name, value] : request.headers) {
    // The names are compared exactly, which relies on the lower-case names that SigV4Request
    // requires.
    if (std::ranges::find(unsigned_headers, name) != unsigned_headers.end()) continue;
    if (name == "x-amz-date" || name == "x-amz-security-token") continue;
    signed_values[name].push_back(value);
  }
  if (!signed_values.contains("host")) {
    // A host header given by the caller takes precedence. Otherwise the host comes from the URL,
    // with the port only when the parsed URL has one.
    signed_values["host"] = {*url->host + (url->port ? ":" + std::to_string(*url->port) : "")};
  }
  for (const auto& header : added) signed_values[header.name] = {header.value};

  std::string canonical_headers;
  std::string signed_headers;
  // The map yields the names in sorted order, as the signature requires. Building both lists in
  // one loop keeps the signed names in step with the header lines.
  for (const auto& [name, values] : signed_values) {
    canonical_headers += name + ':';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) canonical_headers += ',';
      canonical_headers += canonical_value(values[i]);
    }
    canonical_headers += '\n';
    if (!signed_headers.empty()) signed_headers += ';';
    signed_headers += name;
  }

  // canonical_headers already ends in a newline, so the one added after it makes the empty line
  // that the format requires before the signed names.
  const std::string canonical_request = std::string(request.method) + '\n' + encoded_path(normalised_path(url->path)) +
                                        '\n' + canonical_query(url->query) + '\n' + canonical_headers + '\n' +
                                        signed_headers + '\n' + support::hex_lower(support::sha256(request.body));
  const std::string scope = date + '/' + std::string(region) + '/' + std::string(service) + "/aws4_request";
  const std::string string_to_sign =
      "AWS4-HMAC-SHA256\n" + date_time + '\n' + scope + '\n' + support::hex_lower(support::sha256(canonical_request));

  // Each step keys the next with its raw bytes, not with hex text. Date, region, service and
  // terminator must follow the order and spelling used in `scope`.
  std::string key = support::hmac_sha256("AWS4" + credentials.secret_access_key, date);
  key = support::hmac_sha256(key, region);
  key = support::hmac_sha256(key, service);
  key = support::hmac_sha256(key, "aws4_request");
  const std::string signature = support::hex_lower(support::hmac_sha256(key, string_to_sign));

  // Added only now, since it contains the signature and so cannot be part of what was signed.
  added.push_back({"authorization",
                   "AWS4-HMAC-SHA256 Credential=" + credentials.access_key_id + '/' + scope +
                       ", SignedHeaders=" + signed_headers + ", Signature=" + signature,
                   true});
  return added;
}

}  // namespace pelmor::ai
