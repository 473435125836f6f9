// The one coordinator of a process. A single case: init fills a slot that lasts as long as the
// process.

#include <gtest/gtest.h>

#include "coordinator/control_client.h"
#include "coordinator/forwarding.h"
#include "coordinator/instance_coordinator.h"
#include "coordinator_fixture.h"

namespace pelmor::coordinator {
namespace {

// The steps depend on their order: the calls at the top need a process in which init has not run
// yet, and the later ones use the coordinator that init made.
TEST(ProcessCoordinator, IsMadeOnceAndThenServesEveryCaller) {
  test::TemporaryFolder folder;
  const auto registry_path = folder.path() / "instance-registry.json";

  // Before init nothing happens and nothing is found.
  EXPECT_EQ(running_coordinator(), nullptr);
  notify_focused();
  register_sub_window("settings");
  broadcast_settings_updated();
  EXPECT_EQ(find_sub_window_owner("settings"), std::nullopt);
  EXPECT_FALSE(
      forward_reuse_window_action(cli::ShellStartupAction{.path = "/r", .routing = cli::WindowRouting::reuse_window}));

  ASSERT_TRUE(init({.config_folder = folder.path(),
                    .handler = [](const CoordinatorCommand&) { return CommandOutcome{200, "pong"}; }}));
  const InstanceCoordinator* first = running_coordinator();
  ASSERT_NE(first, nullptr);
  // The second call leaves out the handler and is still told "Already initialised". The slot keeps
  // its first coordinator, at the same address, and the registry gains no second entry.
  const auto second = init({.config_folder = folder.path()});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Already initialised");
  EXPECT_EQ(running_coordinator(), first);
  EXPECT_EQ(read_registry(registry_path).instances.size(), 1u);
  // A Ping sent to the registered port with its token gets an answer, so the first coordinator
  // still serves after the refused init.
  EXPECT_TRUE(send_command(first->handle().port, first->handle().token, {Ping{}}));

  register_sub_window("settings");
  EXPECT_EQ(find_sub_window_owner("settings")->instance_id, first->handle().instance_id);
  unregister_sub_window("settings");
  EXPECT_EQ(find_sub_window_owner("settings"), std::nullopt);
  // Deregistering takes the instance out of the registry file, which then lists none.
  deregister();
  EXPECT_TRUE(read_registry(registry_path).instances.empty());
}

}  // namespace
}  // namespace pelmor::coordinator
