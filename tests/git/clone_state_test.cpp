#include "git/clone_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmor::git {
namespace {

// While the slot is held a second taker is told "busy" and the holder keeps it; however the holder
// ends, the slot is free again afterwards. (The commands' tests end real clones each way.)
TEST(SingleFlight, TheSlotIsHeldUntilItsHolderEnds) {
  struct Case {
    std::string name;
    std::function<void(std::optional<SingleFlightGuard>&)> end;
  };
  const std::vector<Case> cases = {
      {"released", [](auto& guard) { guard.reset(); }},
      {"moved on and released there", [](auto& guard) { SingleFlightGuard moved = std::move(*guard); }},
      {"an exception through its holder",
       [](auto& guard) {
         try {
           SingleFlightGuard moved = std::move(*guard);
           throw std::runtime_error("failed while cloning");
         } catch (const std::runtime_error&) {
         }
       }},
  };
  for (const auto& c : cases) {
    LocalCopyOperation slot;
    std::optional<SingleFlightGuard> held;
    auto taken = acquire_single_flight(slot);
    ASSERT_TRUE(taken) << c.name;
    held.emplace(std::move(*taken));
    auto second = acquire_single_flight(slot);
    ASSERT_FALSE(second) << c.name;
    EXPECT_EQ(second.error().code, LocalCopyErrorCode::busy) << c.name;
    EXPECT_FALSE(second.error().path) << c.name;
    EXPECT_FALSE(second.error().detail) << c.name;
    EXPECT_TRUE(slot.running) << c.name << ": a refused taker emptied the slot";
    c.end(held);
    EXPECT_TRUE(acquire_single_flight(slot)) << c.name;
  }
}

}  // namespace
}  // namespace pelmor::git
