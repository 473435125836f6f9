/*
 * Checks the lock that guards a configuration file. Two threads of one process must exclude each
 * other, taking the lock must not create the configuration file, and a path whose folder is
 * missing must give an error that names the file.
 */
#include "settings/config_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "lock_waiters.h"
#include "temporary_folder.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;

TEST(ConfigLock, ASecondHolderWaitsForTheFirstEvenInOneProcess) {
  const test::TemporaryFolder folder;
  const fs::path file = folder.path() / "config.toml";

  std::atomic<bool> second_holds = false;
  std::thread second;
  {
    auto first = lock_config_file(file);
    ASSERT_TRUE(first) << first.error();
    second = std::thread([&] {
      auto lock = lock_config_file(file);
      EXPECT_TRUE(lock);
      second_holds = true;
    });
    // The kernel holds the second's request among the lock's waiters: it has asked, and waits.
    EXPECT_TRUE(test::someone_comes_to_wait_for_the_lock_on(file.string() + ".lock"));
    EXPECT_FALSE(second_holds);
  }
  // Joined only after the inner scope has ended: `first` is released there, and joining while it
  // is still held would wait forever.
  second.join();
  EXPECT_TRUE(second_holds);
  EXPECT_FALSE(fs::exists(file));
}

TEST(ConfigLock, AMissingFolderIsAnError) {
  const auto lock = lock_config_file(fs::temp_directory_path() / "pelmor-no-such-folder" / "x" / "config.toml");
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().find("config.toml"), std::string::npos);
}

}  // namespace
}  // namespace pelmor::settings
