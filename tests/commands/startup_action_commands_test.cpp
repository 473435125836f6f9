/*
 * Checks that values kept for a starting window are handed out once and then gone. Each test value
 * is put into a slot, taken through its command and asked for again, and the second answer is
 * null. The replies are compared as JSON text, which also fixes the key names and their order.
 */
#include "commands/startup_action_commands.h"

#include <gtest/gtest.h>

#include "support/json_record.h"

namespace pelmor::commands {
namespace {

using cli::CloneStartupOptions;
using cli::ContextAction;
using cli::PendingCloneWindowOptions;
using cli::ShellStartupAction;
using cli::StartupState;

TEST(StartupActionCommands, HandEachValueOutOnce) {
  StartupState startup;
  EXPECT_EQ(get_startup_action({startup}).value(), std::nullopt);
  startup.action.put(ShellStartupAction{.action = ContextAction::initialise_repo, .path = "/d"});
  EXPECT_EQ(support::write_json(get_startup_action({startup}).value()), R"({"action":"initialiseRepo","path":"/d"})");
  EXPECT_EQ(support::write_json(get_startup_action({startup}).value()), "null");

  PendingCloneWindowOptions pending;
  EXPECT_EQ(support::write_json(take_pending_clone_window_options({pending}).value()), "null");
  pending.options.put({CloneStartupOptions{.repo_url = "first"}});
  // A second put before any take replaces the first value instead of queueing behind it, so only
  // "second" comes out.
  pending.options.put({CloneStartupOptions{.repo_url = "second"}});
  EXPECT_EQ(support::write_json(take_pending_clone_window_options({pending}).value()),
            R"({"operationMode":"clone","options":{"repoUrl":"second"}})");
  EXPECT_EQ(support::write_json(take_pending_clone_window_options({pending}).value()), "null");
}

}  // namespace
}  // namespace pelmor::commands
