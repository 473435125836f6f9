/*
 * Downloads an update package into memory over HTTPS, under a size limit, while reporting
 * progress. The client passes each body piece to a callback, which shares the buffer, the
 * announced length and any refusal with the function around it. Once the transfer ends, these are
 * checked together with the status, and the package is returned only if all agree. A failure can
 * follow events already sent, so only DownloadFinished means success.
 */
#include "update/package_download.h"

#include <fmt/format.h>

#include <charconv>
#include <utility>

namespace pelmor::update {

// Gives a length only when the whole text is a number that fits 64 bits: "+12" gives 12, while "12
// ", "-5" and "12abc" give nothing.
std::optional<std::uint64_t> announced_content_length(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  // from_chars does not accept a leading plus, so one is removed first.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return length;
}

std::expected<std::string, std::string> download_update_package(const UpdateRecord& update,
                                                                const PackageDownloadOptions& options,
                                                                const DownloadEventSink& on_event) {
  std::vector<support::HttpHeader> headers = update.headers;
  // An Accept header in the update record wins over this default.
  if (!support::has_header(headers, "Accept")) headers.push_back({"Accept", "application/octet-stream"});
  const support::HttpClient client({.user_agent = options.user_agent,
                                    .timeout = update.timeout.value_or(std::chrono::seconds(20)),
                                    .low_speed_limit = options.low_speed_limit,
                                    .https_only = true,
                                    .no_proxy = update.no_proxy,
                                    .proxy_url = update.proxy_url.value_or(""),
                                    .certificate_authority = update.certificate_authority});
  const std::string too_large =
      fmt::format("The update package is larger than {} bytes, the most the program accepts.", options.size_limit);

  std::string package;
  std::optional<std::uint64_t> announced;
  bool started = false;
  std::optional<std::string> refused;
  const auto take_chunk = [&](const support::HttpResponse& head, std::string_view chunk) {
    if (head.status < 200 || head.status > 299) return false;  // a failure's body is not the package
    if (!started) {
      announced = announced_content_length(head.header("Content-Length"));
      // Tested before the reservation below, so an announced length above the limit never leads to
      // an allocation.
      if (announced && *announced > options.size_limit) {
        refused = too_large;
        return false;
      }
      // Room for the whole package at once: growing a buffer of this size step by step copies it
      // again and again.
      if (announced) package.reserve(static_cast<std::size_t>(*announced));
      on_event({DownloadStarted{announced}});
      started = true;
    }
    // The size held never exceeds the limit, so the subtraction cannot wrap, while adding the two
    // sizes might. With a limit of 100 and 90 held, a chunk of 10 passes and one of 11 is refused.
    // This also covers a body with no announced length.
    if (chunk.size() > options.size_limit - package.size()) {
      refused = too_large;
      return false;
    }
    // Carries the size of this chunk, not the running total; the receiver has to add them up.
    on_event({DownloadProgress{chunk.size()}});
    package.append(chunk);
    return true;
  };
  auto response = client.send({.url = update.download_url, .headers = std::move(headers), .on_body_chunk = take_chunk});
  if (!response) return std::unexpected(std::move(response.error()));
  if (refused) return std::unexpected(std::move(*refused));
  // The callback stops at a failure's body without giving a reason, so the status is turned into
  // an error here.
  if (response->status < 200 || response->status > 299) {
    return std::unexpected(fmt::format("`Download request failed with status: {} {}`", response->status,
                                       support::http_reason_phrase(response->status)));
  }
  // A chunked body may disagree with the length it announced, which the transport does not check.
  if (announced && *announced != package.size()) {
    return std::unexpected(
        fmt::format("The update package's server announced {} bytes but sent {}.", *announced, package.size()));
  }
  on_event({DownloadFinished{}});
  return package;
}

}  // namespace pelmor::update
