#pragma once
// Which hooks a git run started and how they ended, read from the run's trace2 event file
// (GIT_TRACE2_EVENT) while git is still writing it. Git processes that the first one started,
// directly or through others, write to the same file; their hooks count too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmor::git {

// One hook process started by git.
struct HookRun {
  std::string key;                        // the starting process's trace2 "sid", ':', and its child id: unique in a run
  std::string hook_name;                  // as git names it: "pre-commit", "pre-push", ...
  std::optional<std::int32_t> exit_code;  // present once the hook has exited

  friend bool operator==(const HookRun&, const HookRun&) = default;
};

// Follows one trace file. Each read takes only the complete lines added since the previous read, so
// following a long run costs its length once. A file that cannot be read yields nothing new.
class HookTraceReader {
 public:
  explicit HookTraceReader(std::filesystem::path path) : path_(std::move(path)) {}

  // Takes what was added to the file; returns runs().
  const std::vector<HookRun>& read();
  // The hook runs seen so far, in the order they started.
  const std::vector<HookRun>& runs() const { return runs_; }

 private:
  void take_line(std::string_view line);

  std::filesystem::path path_;
  std::uint64_t offset_ = 0;
  std::string partial_line_;             // bytes after the last line feed read
  std::optional<std::string> root_sid_;  // the sid of the first line that has one: the git we started
  std::vector<HookRun> runs_;
  std::unordered_map<std::string, std::size_t> run_by_key_;
};

}  // namespace pelmor::git
