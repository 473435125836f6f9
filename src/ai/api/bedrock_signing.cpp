/*
 * Signs a provider request for Bedrock with IAM credentials. The credentials are parsed from the
 * key text and the region is taken from the request's host, then sigv4_sign computes the headers
 * that are put on the request. All checks come before the first change, so a failure leaves the
 * request's headers as they were. The URL, method, body and other headers must be final
 * beforehand, because the signature covers them.
 */
#include "ai/api/bedrock_signing.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ai/api/aws_sigv4.h"
#include "ai/iam_credentials.h"
#include "support/unicode_case.h"
#include "support/url.h"

namespace pelmor::ai {

namespace {

// The leading dot makes the match start at a label boundary of the host name.
constexpr std::string_view aws_domain_suffix = ".amazonaws.com";
// Each prefix ends in a dot, so no host matches two of them and their order does not matter.
constexpr std::array<std::string_view, 3> bedrock_host_prefixes{"bedrock-runtime.", "bedrock-runtime-fips.",
                                                                "bedrock."};
constexpr std::string_view bedrock_service = "bedrock";

// Bytes above 126 fail whether char is signed or not. An empty value passes.
bool is_visible_ascii_or_tab(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

bool same_name(std::string_view a, std::string_view b) {
  return support::unicode_lower_case(a) == support::unicode_lower_case(b);
}

}  // namespace

std::expected<std::string, AiError> bedrock_signing_region(std::string_view url) {
  const auto parsed = support::parse_url(url);
  if (!parsed || !parsed->host || !parsed->host->ends_with(aws_domain_suffix)) {
    return std::unexpected(ai_error(error_code::endpoint_invalid));
  }
  // What stands before the suffix is a prefix and the region: "bedrock-runtime.us-east-1" gives
  // "us-east-1". Whatever follows the prefix is returned as it is, without a check against known
  // regions.
  const std::string_view rest =
      std::string_view(*parsed->host).substr(0, parsed->host->size() - aws_domain_suffix.size());
  for (const std::string_view prefix : bedrock_host_prefixes) {
    if (!rest.starts_with(prefix)) continue;
    // A prefix with nothing behind it names no region, and no other prefix can match, so the
    // search ends in the error.
    if (rest.size() == prefix.size()) break;
    return std::string(rest.substr(prefix.size()));
  }
  return std::unexpected(ai_error(error_code::endpoint_invalid));
}

std::expected<void, AiError> sign_bedrock_request(ProviderRequest& request, std::string_view key_text,
                                                  std::string_view body) {
  return sign_bedrock_request(request, key_text, body, std::chrono::system_clock::now());
}

std::expected<void, AiError> sign_bedrock_request(ProviderRequest& request, std::string_view key_text,
                                                  std::string_view body, std::chrono::system_clock::time_point at) {
  auto credentials = parse_iam_credentials(key_text);
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  auto region = bedrock_signing_region(request.url);
  if (!region) return std::unexpected(std::move(region.error()));

  // Holds views into the request and the body, so the request must stay unchanged until the
  // signature is computed.
  SigV4Request presented{.method = request.method, .url = request.url, .headers = {}, .body = body};
  for (const auto& header : request.headers) {
    if (!is_visible_ascii_or_tab(header.value)) return std::unexpected(ai_error(error_code::auth_header_invalid));
    // sigv4_sign compares names exactly and sorts them, so it needs them in lower case.
    presented.headers.emplace_back(support::unicode_lower_case(header.name), header.value);
  }
  const auto added =
      sigv4_sign(presented, *credentials, bedrock_service, *region, std::chrono::system_clock::to_time_t(at));
  if (!added) return std::unexpected(ai_error(error_code::authentication));
  // A separate pass before the one that edits the request: a bad header found halfway through
  // would otherwise leave it partly signed.
  for (const auto& header : *added) {
    if (!is_http_header_name(header.name) || !is_visible_ascii_or_tab(header.value)) {
      return std::unexpected(ai_error(error_code::authentication));
    }
  }
  for (const auto& header : *added) {
    // Removes every spelling of the name, such as "Authorization" for "authorization", so the
    // request carries one value for it, even when it is signed again.
    std::erase_if(request.headers, [&](const ProviderHeader& each) { return same_name(each.name, header.name); });
    request.headers.push_back({header.name, header.value, header.sensitive});
  }
  return {};
}

}  // namespace pelmor::ai
