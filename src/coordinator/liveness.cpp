/*
 * Tells live registry entries from stale ones by their time stamps alone, without a look at the
 * process or its port, and picks peers among the live. The selectors share is_live, which holds
 * activity_time against liveness_cutoff. They return copies, so a result outlasts the registry it
 * came from.
 */
#include "coordinator/liveness.h"

#include <algorithm>

namespace pelmor::coordinator {

// The subtraction is unsigned: without the test, a now of 50,000 would wrap to a huge cut-off and
// nearly every entry would count as gone.
std::uint64_t liveness_cutoff(std::uint64_t now) { return now < liveness_window_ms ? 0 : now - liveness_window_ms; }

std::uint64_t activity_time(const InstanceInfo& entry) {
  if (entry.last_seen != 0) return entry.last_seen;
  return std::max(entry.last_focused, entry.started_at);
}

bool is_live(const InstanceInfo& entry, std::uint64_t now) { return activity_time(entry) >= liveness_cutoff(now); }

bool is_retained(const InstanceInfo& entry, std::uint64_t now) {
  return is_live(entry, now) || entry.started_at >= liveness_cutoff(now);
}

std::optional<InstanceInfo> most_recently_focused_peer(const InstanceRegistry& registry, std::string_view own_id,
                                                       std::uint64_t now) {
  const InstanceInfo* chosen = nullptr;
  for (const auto& [id, entry] : registry.instances) {
    if (id == own_id || !is_live(entry, now)) continue;
    // Strictly greater, so among equal focus times the entry with the lowest id stays chosen.
    if (chosen == nullptr || entry.last_focused > chosen->last_focused) chosen = &entry;
  }
  if (chosen == nullptr) return std::nullopt;
  return *chosen;
}

std::optional<InstanceInfo> sub_window_owner(const InstanceRegistry& registry, std::string_view label,
                                             std::uint64_t now) {
  for (const auto& [id, entry] : registry.instances) {
    if (is_live(entry, now) && std::ranges::find(entry.sub_windows, label) != entry.sub_windows.end()) return entry;
  }
  return std::nullopt;
}

std::vector<InstanceInfo> live_peers(const InstanceRegistry& registry, std::string_view own_id, std::uint64_t now) {
  std::vector<InstanceInfo> peers;
  for (const auto& [id, entry] : registry.instances) {
    if (id != own_id && is_live(entry, now)) peers.push_back(entry);
  }
  return peers;
}

}  // namespace pelmor::coordinator
