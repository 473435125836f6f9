#pragma once
// Which entries of the registry stand for instances that still run, and which of them to address.
// An instance re-registers every 20 s; one that has not done so for 90 s counts as gone. Times are
// Unix milliseconds; a clock that reads before 1970 gives 0, and then every entry is live.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "coordinator/instance_registry.h"

namespace pelmor::coordinator {

inline constexpr std::uint64_t liveness_window_ms = 90'000;

// now - 90,000, or 0 when now is below that.
std::uint64_t liveness_cutoff(std::uint64_t now);

// When the entry last showed a sign of life: last_seen, or where a file lacks it, the later of
// last_focused and started_at.
std::uint64_t activity_time(const InstanceInfo& entry);

// Active at or after the cut-off.
bool is_live(const InstanceInfo& entry, std::uint64_t now);

// Whether pruning keeps the entry: its activity time or its start at or after the cut-off.
bool is_retained(const InstanceInfo& entry, std::uint64_t now);

// The live instance other than `own_id` whose main window was focused last.
std::optional<InstanceInfo> most_recently_focused_peer(const InstanceRegistry& registry, std::string_view own_id,
                                                       std::uint64_t now);

// A live instance, this one included, that has the secondary window of that label open.
std::optional<InstanceInfo> sub_window_owner(const InstanceRegistry& registry, std::string_view label,
                                             std::uint64_t now);

// Every live instance other than `own_id`.
std::vector<InstanceInfo> live_peers(const InstanceRegistry& registry, std::string_view own_id, std::uint64_t now);

}  // namespace pelmor::coordinator
