/*
 * Checks that children started with spawn_detached are reaped as they end, without disturbing
 * children that run_process waits for. The first test learns each child's process id from a file
 * the child writes, ends the child by creating another file, and watches /proc for the entry to
 * vanish. The second runs both kinds of children side by side and looks for a lost exit status.
 */
#include "child_reaper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "process_watch.h"
#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

// A zombie keeps its /proc entry until its parent waits for it, so a vanished entry proves the
// child was reaped and not merely that it ended.
bool gone_within_a_while(pid_t pid) {
  const fs::path process = fs::path("/proc") / std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::exists(process)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A detached child that writes its process id to `report`, then waits for `release` to exist.
void start_waiting_child(const fs::path& report, const fs::path& release) {
  // The id is written under a temporary name and then renamed, so a reader finds either no report
  // or a whole one. `$$` is the shell's own id, and that shell also runs the loop. The paths stand
  // in single quotes and must contain none.
  const std::string script = "echo $$ > '" + report.string() + ".tmp'; mv '" + report.string() + ".tmp' '" +
                             report.string() + "'; while [ ! -e '" + release.string() + "' ]; do sleep 0.01; done";
  const auto started = spawn_detached({.argv = {"/bin/sh", "-c", script}}, "waiting child");
  ASSERT_TRUE(started) << started.error().message;
}

TEST(ChildReaper, EachDetachedChildIsReapedWhenItEndsWhileOthersRunOn) {
  const test::TemporaryFolder folder;
  const fs::path release_first = folder.path() / "release-first";
  const fs::path release_rest = folder.path() / "release-rest";
  // Started before the short-lived ones, so a reaper that waited for children in the order of
  // their start would stick here and leave the others zombies.
  start_waiting_child(folder.path() / "long", release_rest);
  std::vector<pid_t> short_lived;
  for (int i = 0; i < 4; ++i) {
    const fs::path report = folder.path() / ("short-" + std::to_string(i));
    start_waiting_child(report, release_first);
    short_lived.push_back(test::pid_written_to(report));
  }
  const pid_t long_lived = test::pid_written_to(folder.path() / "long");
  ASSERT_GT(long_lived, 0);

  // Only the file's existence counts: creating it empty lets all four short-lived children go at
  // once.
  std::ofstream(release_first).close();
  for (const pid_t pid : short_lived) {
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(gone_within_a_while(pid)) << pid << " was left a zombie";
  }
  EXPECT_TRUE(test::process_running(long_lived)) << "the child still running was taken for ended";
  std::ofstream(release_rest).close();
  EXPECT_TRUE(gone_within_a_while(long_lived));
}

// The runs that wait for their own children keep their exit statuses while detached children end
// beside them: the reaper waits for none but its own.
TEST(ChildReaper, RunsKeepTheExitStatusOfTheirOwnChildren) {
  std::jthread detached([] {
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(spawn_detached({.argv = {"/bin/sh", "-c", "exit 0"}}, "brief child"));
  });
  for (int i = 0; i < 40; ++i) {
    // A status of 7 cannot be mistaken for the 0 of the detached children, nor for a default of 0
    // after a lost status.
    const auto run = run_process({.argv = {"/bin/sh", "-c", "exit 7"}});
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exit_code, 7) << "run " << i;
  }
}

}  // namespace
}  // namespace pelmor::support
