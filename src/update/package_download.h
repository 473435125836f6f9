#pragma once
// Downloading an offered update's package into memory, with an event for each chunk of the body.
// The package is held whole until its signature has been checked, so its size has a ceiling.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/http_client.h"
#include "update/update_check.h"
#include "update/update_download_event.h"

namespace pelmor::update {

// The largest package the program takes: far above any release, far below what would exhaust memory.
inline constexpr std::size_t package_size_limit = std::size_t{512} * 1024 * 1024;

struct PackageDownloadOptions {
  std::string user_agent;
  std::size_t size_limit = package_size_limit;
  // The body is given up when slower than this; the update's time-out bounds connecting and the
  // wait for the headers.
  support::LowSpeedLimit low_speed_limit{};
};

// The length a "Content-Length" value announces: visible ASCII spelling an unsigned 64-bit
// decimal number, one leading "+" allowed; none for anything else.
std::optional<std::uint64_t> announced_content_length(std::optional<std::string_view> value);

// GETs the update's package (Accept: application/octet-stream unless its headers name another
// type) and collects its body, sending the events on `on_event` as the body arrives. A status
// outside 200 to 299 fails with "`Download request failed with status: <code> <reason>`" and no
// event; a body cut short fails with the HTTP client's text, without "Finished".
std::expected<std::string, std::string> download_update_package(const UpdateRecord& update,
                                                                const PackageDownloadOptions& options,
                                                                const DownloadEventSink& on_event);

}  // namespace pelmor::update
