// The program's end: every child a run waits for is ended with its group and reaped, the runs
// return, and no child starts any more. A program of its own, as nothing starts after it.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "process_runner.h"
#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool process_alive(pid_t pid) {
  std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const char state = line.at(line.rfind(')') + 2);
  return state != 'Z' && state != 'X';
}

TEST(EndChildProcesses, EndsEveryWaitedForGroupAndThenStartsNothing) {
  test::TemporaryFolder folder;
  std::vector<std::future<std::expected<ProcessOutput, ProcessError>>> runs;
  std::vector<fs::path> pid_files;
  for (int i = 0; i < 3; ++i) {
    pid_files.push_back(folder.path() / ("grandchild-" + std::to_string(i)));
    // A child that ignores SIGTERM and leaves a process of its group behind, as a hook may.
    const std::string script = "trap '' TERM; sleep 60 & echo $! > '" + pid_files.back().string() + "'; wait";
    runs.push_back(std::async(std::launch::async, [script] { return run_process({.argv = {"sh", "-c", script}}); }));
  }
  const auto written = [](const fs::path& file) {
    std::error_code error;
    return fs::file_size(file, error) > 0 && !error;
  };
  for (const auto& file : pid_files) {
    for (int i = 0; i < 1000 && !written(file); ++i) std::this_thread::sleep_for(10ms);
  }
  std::vector<pid_t> grandchildren;
  for (const auto& file : pid_files) {
    std::ifstream in(file);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid) << file;
    grandchildren.push_back(pid);
  }

  end_child_processes();

  for (auto& run : runs) {
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
    const auto output = run.get();
    ASSERT_TRUE(output);
    EXPECT_NE(output->signal, 0);
  }
  for (const pid_t pid : grandchildren) EXPECT_FALSE(process_alive(pid)) << pid;
  const auto later = run_process({.argv = {"true"}});
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().kind, ProcessErrorKind::start_failed);
}

}  // namespace
}  // namespace pelmor::support
