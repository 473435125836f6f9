/*
 * Limits how many requests a server has under way and turns requests down while the server is in
 * its back-off. send() takes a place in the host's count under the lock, performs the request with
 * the lock released, then locks again to give the place back and record the outcome. Entries in
 * the map are reset but not erased.
 */
#include "avatar/avatar_host_gate.h"

#include <utility>

#include "support/ascii_characters.h"
#include "support/url.h"

namespace pelmor::avatar {
namespace {

// Whether the server was never reached or never answered, as opposed to answering badly.
bool host_failed(support::HttpFailureKind kind) {
  return kind == support::HttpFailureKind::timed_out || kind == support::HttpFailureKind::unreachable;
}

}  // namespace

AvatarHostGate::AvatarHostGate(AvatarHostGateOptions options) : options_(std::move(options)) {}

bool AvatarHostGate::resting(const Host& host) const {
  return host.failed_at && options_.now() - *host.failed_at < options_.back_off;
}

bool AvatarHostGate::resting(std::string_view host) const {
  const std::lock_guard lock(mutex_);
  const auto found = hosts_.find(support::ascii_lowered(host));
  return found != hosts_.end() && resting(found->second);
}

void AvatarHostGate::forget_failures() {
  {
    const std::lock_guard lock(mutex_);
    // The under_way counts stay: requests still out will subtract themselves when they end.
    for (auto& [name, host] : hosts_) host.failed_at.reset();
  }
  changed_.notify_all();
}

std::expected<support::HttpResponse, std::string> AvatarHostGate::send(const support::HttpClient& client,
                                                                       const support::HttpRequest& request) {
  const auto url = support::parse_url(request.url);
  // Not a URL with a host: the client refuses it without reaching anything.
  if (!url || !url->host || url->host->empty()) return client.send(request);
  const std::string name = support::ascii_lowered(*url->host);
  {
    std::unique_lock lock(mutex_);
    Host& host = hosts_[name];
    // Resting ends the wait too: with two requests out and a third waiting, a time-out of either
    // makes the third fail at once.
    changed_.wait(lock, [&] { return resting(host) || host.under_way < options_.requests_per_host; });
    if (resting(host)) return std::unexpected(std::string(host_resting_text));
    ++host.under_way;
  }
  auto answer = client.perform(request);
  {
    const std::lock_guard lock(mutex_);
    Host& host = hosts_[name];
    --host.under_way;
    if (answer) {
      host.failed_at.reset();
    } else if (host_failed(answer.error().kind)) {
      // Other kinds of failure leave failed_at as it was.
      host.failed_at = options_.now();
    }
  }
  // Waiters for different hosts share this condition, so waking just one could pick a host with no
  // free place.
  changed_.notify_all();
  if (!answer) return std::unexpected(std::move(answer.error().message));
  return std::move(*answer);
}

}  // namespace pelmor::avatar
