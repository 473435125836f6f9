#include "window_operations.h"

#include <gtest/gtest.h>

namespace pelmor::support {
namespace {

TEST(WindowOperations, ANewerOperationReplacesTheOlderAndOnlyItsOwnIdFinishesOrCancelsIt) {
  WindowOperations operations;
  const auto older = operations.begin("settings", "list-1");
  const auto newer = operations.begin("settings", "list-2");
  EXPECT_TRUE(older.stop_requested());
  EXPECT_FALSE(newer.stop_requested());

  // The older one ends after being replaced: the newer stays registered and reachable.
  operations.finish("settings", "list-1");
  operations.cancel("settings", "list-1");
  EXPECT_FALSE(newer.stop_requested());
  operations.cancel("main", "list-2");
  EXPECT_FALSE(newer.stop_requested()) << "another window's id of the same name";

  operations.cancel("settings", "list-2");
  EXPECT_TRUE(newer.stop_requested());
  // A cancel keeps the entry until the operation finishes: closing the window still finds it.
  const auto other_window = operations.begin("about", "list-3");
  operations.cancel_window("settings");
  operations.finish("settings", "list-2");
  EXPECT_FALSE(other_window.stop_requested());
  operations.cancel_window("about");
  EXPECT_TRUE(other_window.stop_requested());
}

TEST(WindowOperations, AFinishedOperationIsNoLongerStoppedByItsWindowClosing) {
  WindowOperations operations;
  const auto done = operations.begin("settings", "list-1");
  operations.finish("settings", "list-1");
  operations.cancel_window("settings");
  EXPECT_FALSE(done.stop_requested());
}

}  // namespace
}  // namespace pelmor::support
