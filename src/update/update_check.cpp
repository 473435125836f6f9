/*
 * Asks a release feed whether a newer version exists and turns the answer into an UpdateRecord.
 * The endpoint is parsed, its placeholders are filled from the Updater, and the response passes
 * through the manifest reader and the version comparison before a package is picked. An empty
 * optional means that there is no update; an error means that the check failed. The record carries
 * the headers, time-out and certificate authority onwards, and ensure_download_url_reachable uses
 * them to probe the package's URL.
 */
#include "update/update_check.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/json_record.h"
#include "support/url.h"
#include "update/release_manifest.h"
#include "update/semantic_version.h"
#include "update/update_endpoint.h"

namespace pelmor::update {
namespace {

// Sent by ensure_download_url_reachable, as an UpdateRecord is given no user agent by the check.
constexpr std::string_view connectivity_check_agent = "pelmor-updater-connectivity-check";
// A release manifest is a few kilobytes; the feed is read at every start, so an endless answer
// must not grow the program.
constexpr std::size_t max_manifest_bytes = std::size_t{1024} * 1024;

// The name goes into both the "arch" placeholder and the target, so it must match the platform
// names in the manifest. A machine without a name here stops the build.
std::string_view machine_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "x86";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#else
#error "no updater architecture name for this machine"
#endif
}

// The version as it goes into a URL: controls, "+" and bytes outside ASCII percent-encoded.
std::string encoded_version(std::string_view version) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : version) {
    // A plain char may be signed; without the cast, bytes above 0x7F could be negative and give
    // wrong indexes into `digits`.
    const auto byte = static_cast<unsigned char>(c);
    // "+" is encoded because servers often read it as a blank in a query: "1.0.0+5" becomes
    // "1.0.0%2B5".
    if (byte < 0x20 || byte >= 0x7F || c == '+') {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted value, so a value that contains `from` is not replaced
  // again and cannot loop for ever.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// The feed's URL with the placeholders filled in, in their percent-encoded form (as a path holds
// them after parsing) and then in their plain form.
std::string fill_placeholders(std::string url, const Updater& updater) {
  // Only the version is encoded; the other three values go into the URL as they are.
  const std::pair<std::string_view, std::string> values[] = {
      {"current_version", encoded_version(updater.current_version)},
      {"target", updater.target},
      {"arch", updater.arch},
      {"bundle_type", updater.bundle_type},
  };
  // The URL has already been serialised, which may have turned braces into %7B and %7D, so both
  // spellings have to be tried. Only upper-case hex digits match.
  for (const auto& [name, value] : values) {
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
  }
  return url;
}

std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(support::http_reason_phrase(status));
}

}  // namespace

Updater make_updater(std::string current_version, std::string bundle_type) {
  const std::string arch(machine_arch());
  // Built before current_version is moved from in the return statement below.
  std::string user_agent = "pelmor-updater/" + current_version;
  // On a 64-bit x86 machine the target is "linux-x86_64", the key that is looked up in the
  // manifest's `platforms`.
  return Updater{.current_version = std::move(current_version),
                 .target = "linux-" + arch,
                 .arch = arch,
                 .bundle_type = std::move(bundle_type),
                 .user_agent = std::move(user_agent)};
}

std::expected<std::optional<UpdateRecord>, std::string> check_update_from_endpoint(const Updater& updater,
                                                                                   std::string_view endpoint) {
  auto feed = parse_update_endpoint(endpoint);
  if (!feed) return std::unexpected(std::move(feed.error()));
  if (feed->scheme != "https") {
    return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
  }
  // Parsed before the request, so a malformed version of the running program fails without any
  // network traffic.
  auto current = parse_semantic_version(updater.current_version);
  if (!current) return std::unexpected(std::move(current.error()));
  // Filling the placeholders edits the URL as text, so the result is parsed again and a value that
  // breaks it is reported here.
  auto request_url = support::parse_url(fill_placeholders(support::serialise_url(*feed), updater));
  if (!request_url) return std::unexpected(std::move(request_url.error()));

  const support::HttpClient client({.user_agent = updater.user_agent,
                                    .timeout = updater.timeout,
                                    .https_only = true,
                                    .certificate_authority = updater.certificate_authority,
                                    .max_body_bytes = max_manifest_bytes});
  support::HttpRequest request{.url = support::serialise_url(*request_url), .headers = updater.headers};
  // A caller's own Accept header is left alone; the default is added only when there is none.
  if (!support::has_header(request.headers, "Accept")) request.headers.push_back({"Accept", "application/json"});
  auto response = client.send(request);
  if (!response) return std::unexpected(std::move(response.error()));
  // Must come before the range check: 204 lies within 200 to 299 but has no body to decode, and
  // here it means that there is no update.
  if (response->status == 204) return std::nullopt;
  if (response->status < 200 || response->status > 299) {
    return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
  }
  auto body = support::decode_json_body(*response);
  if (!body) return std::unexpected(std::move(body.error()));
  auto manifest = read_release_manifest(*body);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // Strictly greater, so the same or an older release is no update and is not an error. The
  // package is looked up only afterwards, so a missing platform matters only for a newer release.
  if (!(manifest->version > *current)) return std::nullopt;

  // Points into `manifest`, which lives until the return; the record below takes copies of the
  // strings.
  const ReleasePackage* package = manifest->every_platform ? &*manifest->every_platform : nullptr;
  if (package == nullptr) {
    const auto entry = manifest->platforms.find(updater.target);
    if (entry == manifest->platforms.end()) {
      return std::unexpected("the platform `" + updater.target + "` was not found in the response `platforms` object");
    }
    package = &entry->second;
  }
  // The version is printed again from its parsed form, so "v1.3.0" in the feed becomes "1.3.0".
  // The proxy fields are not set here and keep their defaults.
  return UpdateRecord{.current_version = updater.current_version,
                      .version = to_string(manifest->version),
                      .published_at = manifest->published_at,
                      .notes = manifest->notes,
                      .download_url = package->url,
                      .signature = package->signature,
                      .headers = updater.headers,
                      .timeout = updater.timeout,
                      .certificate_authority = updater.certificate_authority};
}

// Asks for the first byte only and judges by the status, so the package itself is not downloaded.
std::expected<void, std::string> ensure_download_url_reachable(const UpdateRecord& update) {
  std::vector<support::HttpHeader> headers;
  // A Range among the update's headers is dropped so that the one added below is the only one
  // sent.
  std::ranges::copy_if(update.headers, std::back_inserter(headers),
                       [](const support::HttpHeader& header) { return !support::has_header({header}, "Range"); });
  if (!support::has_header(headers, "Accept")) headers.push_back({"Accept", "application/octet-stream"});
  headers.push_back({"Range", "bytes=0-0"});

  // Unlike the feed request, this one has a time-out of 20 seconds when the update sets none, and
  // it honours the update's proxy settings.
  const support::HttpClient client({.user_agent = std::string(connectivity_check_agent),
                                    .timeout = update.timeout.value_or(std::chrono::seconds(20)),
                                    .https_only = true,
                                    .no_proxy = update.no_proxy,
                                    .proxy_url = update.proxy_url.value_or(""),
                                    .certificate_authority = update.certificate_authority});
  auto response = client.send({.url = update.download_url, .headers = std::move(headers), .read_body = false});
  if (!response) return std::unexpected(std::move(response.error()));
  // Accepts 206, the usual answer to a range request, and also 200 from a server that ignores
  // ranges; the body is not read in either case.
  if (response->status < 200 || response->status > 299) {
    return std::unexpected("download URL responded with status " + status_text(response->status));
  }
  return {};
}

// Leaves out the download URL, signature, headers and connection settings, so a caller that goes
// on to download must keep the UpdateRecord.
AvailableUpdate available_update_from(const UpdateRecord& update) {
  return AvailableUpdate{.current_version = update.current_version,
                         .version = update.version,
                         .date = update.published_at,
                         .body = update.notes};
}

}  // namespace pelmor::update
