/*
 * Checks the rules that decide which registry entries count as live, which may stay in the file,
 * and which instance is picked as peer or window owner. No file, process or real clock takes part:
 * every call gets a registry built here and the time as an argument, so limits can be tested to
 * the millisecond. The functions that pick an instance leave out dead entries first, and only then
 * does the focus time or the window label decide.
 */
#include "coordinator/liveness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::coordinator {
namespace {

// In milliseconds, and large enough that the subtractions below, up to 700,000, do not wrap around
// in the unsigned type.
constexpr std::uint64_t now = 1'000'000;

// The three times share one type, so the compiler does not notice a swap: seen, focused, started.
InstanceInfo entry(std::string id, std::uint64_t last_seen, std::uint64_t last_focused, std::uint64_t started_at,
                   std::vector<std::string> sub_windows = {}) {
  return {.instance_id = id,
          .pid = 1,
          .port = 1,
          .last_seen = last_seen,
          .last_focused = last_focused,
          .started_at = started_at,
          .sub_windows = std::move(sub_windows)};
}

InstanceRegistry registry_of(const std::vector<InstanceInfo>& entries) {
  InstanceRegistry registry;
  for (const auto& item : entries) registry.instances[item.instance_id] = item;
  return registry;
}

TEST(Liveness, AnInstanceIsLiveWhileItReRegisteredWithinTheLast90Seconds) {
  struct Case {
    std::string name;
    InstanceInfo entry;
    std::uint64_t now;
    bool live;
    bool retained;
  };
  // The cut-off is 1,000,000 - 90,000 = 910,000: last seen at 910,000 is live, at 909,999 not.
  // With last_seen 0 the later of the other two counts, here 999,000 over 800,000. When now is
  // 89,999 the cut-off stops at 0 instead of wrapping, so even a time of 0 is live.
  const std::vector<Case> cases = {
      {"seen exactly 90,000 ms ago", entry("a", now - 90'000, 0, 0), now, true, true},
      {"seen 90,001 ms ago", entry("a", now - 90'001, now - 90'001, now - 90'001), now, false, false},
      {"seen 91 s ago", entry("a", now - 91'000, now - 91'000, now - 95'000), now, false, false},
      {"no last_seen: the later of focus and start counts", entry("a", 0, now - 1'000, now - 200'000), now, true, true},
      {"no last_seen, focused and started long ago", entry("a", 0, now - 100'000, now - 200'000), now, false, false},
      // By hand: a start after the last sign of life keeps the entry in the file, though not live.
      {"started recently, seen long ago", entry("a", now - 200'000, 0, now - 10), now, false, true},
      {"a clock before 1970 reads 0: all live", entry("a", 5, 5, 5), 0, true, true},
      {"early in 1970 the cut-off is 0", entry("a", 0, 0, 0), 89'999, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_live(c.entry, c.now), c.live) << c.name;
    EXPECT_EQ(is_retained(c.entry, c.now), c.retained) << c.name;
  }
}

TEST(Liveness, TheMostRecentlyFocusedPeerIsAnotherLiveInstance) {
  // "new" was never focused: its focus time is its start, later than old's focus.
  const auto registry = registry_of({
      entry("old", now - 5'000, now - 60'000, now - 600'000),
      entry("new", now - 4'000, now - 30'000, now - 30'000),
      entry("self", now, now, now - 700'000),
      entry("gone", now - 91'000, now - 91'000, now - 91'000),
  });
  // Focus times are 1,000,000 for self, 970,000 for new and 940,000 for old, so self gets new and
  // new gets self.
  EXPECT_EQ(most_recently_focused_peer(registry, "self", now)->instance_id, "new");
  EXPECT_EQ(most_recently_focused_peer(registry, "new", now)->instance_id, "self");
  EXPECT_EQ(most_recently_focused_peer(registry_of({entry("self", now, now, now)}), "self", now), std::nullopt);
  // The dead one, though focused last, is passed over.
  const auto dead_focused_last = registry_of({entry("gone", now - 91'000, now - 91'000, 0), entry("old", now, 5, 5)});
  // "self" has no entry here, so the id to leave out need not be in the registry.
  EXPECT_EQ(most_recently_focused_peer(dead_focused_last, "self", now)->instance_id, "old");
}

TEST(Liveness, SubWindowOwnersAndBroadcastPeersAreLive) {
  const auto registry = registry_of({
      entry("self", now, now, now, {"about"}),
      entry("peer", now - 1'000, 0, 0, {"settings", "clone-repository"}),
      entry("gone", now - 91'000, 0, 0, {"result-log"}),
  });
  EXPECT_EQ(sub_window_owner(registry, "settings", now)->instance_id, "peer");
  // No own id is passed, so the owner may be the asking instance itself, unlike a peer.
  EXPECT_EQ(sub_window_owner(registry, "about", now)->instance_id, "self");
  EXPECT_EQ(sub_window_owner(registry, "result-log", now), std::nullopt);
  EXPECT_EQ(sub_window_owner(registry, "Settings", now), std::nullopt);

  const auto peers = live_peers(registry, "self", now);
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].instance_id, "peer");
  // With now at 0 nothing is too old, so "gone" counts beside "peer".
  EXPECT_EQ(live_peers(registry, "self", 0).size(), 2u);
}

}  // namespace
}  // namespace pelmor::coordinator
