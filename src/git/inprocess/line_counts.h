#pragma once
// The added and removed lines of each changed file, from git: the status reads them beside its
// own walk, so a run starts as soon as the walk has found its first change on that side.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "support/side_by_side.h"

namespace pelmor::git::inprocess {

// Path (exactly as in the repository) to additions and deletions. Binary content counts 0 and 0.
using LineCounts = std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

// `git diff --cached --numstat` (HEAD against the index) or `git diff-files --numstat` (the index
// against the work tree) in `folder`, without optional locks. Empty when git fails. A rename's
// counts are its pair's, under its new path, for the paths of `paired` only (the status's own
// renames: git's diff may pair what the status keeps apart, two submodules of one commit say).
LineCounts collect_numstat(const std::filesystem::path& folder, bool cached, const std::set<std::string>& paired = {});

// One collect_numstat run on a thread of its own, started at most once.
class BackgroundLineCounts {
 public:
  BackgroundLineCounts(std::filesystem::path folder, bool cached, std::set<std::string> paired = {})
      : folder_(std::move(folder)), cached_(cached), paired_(std::move(paired)) {}
  // Starts the run unless it has started; a run that cannot get a thread runs in take().
  void start() noexcept;
  // The counts of a started run, waiting for it; empty when it never started.
  LineCounts take();

 private:
  std::filesystem::path folder_;
  bool cached_;
  std::set<std::string> paired_;
  support::SideBySideRead<LineCounts> pending_;
};

}  // namespace pelmor::git::inprocess
