#pragma once
// Following a process a test's script started: the id it wrote to a file, and whether it still runs.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace pelmor::test {

// The process id a script wrote to `file` as one line, once it has; 0 when none came within a minute.
inline pid_t pid_written_to(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    std::ifstream input(file);
    pid_t pid = 0;
    if (input >> pid && input.peek() == '\n') return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Whether `pid` is a process that is neither gone nor a zombie waiting for its parent.
inline bool process_running(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return false;
  const auto command_end = line.rfind(')');
  if (command_end == std::string::npos || command_end + 2 >= line.size()) return false;
  const char state = line[command_end + 2];
  return state != 'Z' && state != 'X';
}

// Ends the process group `pid` belongs to, unless that is this test's own group.
inline void end_group_of(pid_t pid) {
  const pid_t group = ::getpgid(pid);
  if (group > 1 && group != ::getpgrp()) ::kill(-group, SIGKILL);
}

}  // namespace pelmor::test
