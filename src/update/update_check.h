#pragma once
// Asking the release feed for a newer version. The manifest carries no signature of its own, so
// every request of a check is https only, redirects included, with certificates and host names
// verified; the package's signature is checked when it is installed.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_client.h"
#include "support/record_description.h"

namespace pelmor::update {

// What a check is made with: the running program and how it reaches the feed. Made afresh for
// every check; nothing of one check is kept for the next.
struct Updater {
  std::string current_version;                 // the running program's, as semantic-version text
  std::string target;                          // the manifest's platform key: "linux-" and the architecture
  std::string arch;                            // "x86_64", "x86", "arm" or "aarch64"
  std::string bundle_type;                     // the package format the program came in, "unknown" when not marked
  std::string user_agent;                      // the updater's own name and version
  std::vector<support::HttpHeader> headers{};  // sent with every request; none in the program
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};  // each request
  std::filesystem::path certificate_authority{};  // trusted in place of the system's store; empty: the system's
};

// The updater of a program of that version, for the machine it runs on.
Updater make_updater(std::string current_version, std::string bundle_type);

// A newer release that the feed offers.
struct UpdateRecord {
  std::string current_version;
  std::string version;                       // semantic-version text without "v"
  std::optional<std::int64_t> published_at;  // seconds since the Unix epoch
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
  std::vector<support::HttpHeader> headers;  // the updater's, for the package's requests
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy_url;
  bool no_proxy = false;
  std::filesystem::path certificate_authority;
};

// The update as the pages see it.
struct AvailableUpdate {
  std::string current_version;
  std::string version;
  std::optional<std::int64_t> date;  // seconds since the Unix epoch
  std::optional<std::string> body;   // the release notes
};

// Asks the feed at `endpoint` for its manifest: the newer release it offers, or nothing when it
// answers 204 or offers no newer version. A feed that is not https is refused before any request.
std::expected<std::optional<UpdateRecord>, std::string> check_update_from_endpoint(const Updater& updater,
                                                                                   std::string_view endpoint);

// Asks for the package's first byte, so that an update whose package cannot be downloaded is not
// offered; the body is never read.
std::expected<void, std::string> ensure_download_url_reachable(const UpdateRecord& update);

AvailableUpdate available_update_from(const UpdateRecord& update);

constexpr auto json_description(std::type_identity<AvailableUpdate>) {
  using R = AvailableUpdate;
  using support::field;
  return support::record<R>("AvailableUpdate", field("currentVersion", &R::current_version),
                            field("version", &R::version), field("date", &R::date, support::nullable),
                            field("body", &R::body, support::nullable));
}

}  // namespace pelmor::update
