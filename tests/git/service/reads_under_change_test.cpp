// The reads a window repeats after every change of its repository keep nothing per state of the
// references: another git commits, the window reads the Log's first page, its markers and its
// branches, 200 times over, and the memory the process holds for live allocations stays where
// the first cycles left it, in either backend.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "../inprocess/library_leak_suppression.h"
#include "../inprocess/library_test_support.h"
#include "git/cli/history_walks.h"
#include "git/inprocess/gix_git_handler.h"
#include "live_heap.h"

namespace pelmor::git {
namespace {

constexpr int cycles = 200;
constexpr int settling_cycles = 20;
// A few MiB: the allocator's own bookkeeping moves a little between cycles; a cache or a leak
// per state of the references grows by the size of a page (or a walk) each cycle, 200 times.
constexpr std::size_t allowed_growth = 4 << 20;

class ReadsUnderChange : public test::LibraryTest {
 public:
  // 3,000 commits on main, a remote and 50 branches with upstreams, some ahead and behind.
  void make_history() {
    std::string stream;
    for (int i = 1; i <= 3000; ++i) {
      const std::string message = fmt::format("commit {}\n\nbody of commit {}", i, i);
      stream += fmt::format("commit refs/heads/main\nmark :{}\ncommitter Ada Tester <ada@example.com> {} +0000\n", i,
                            1700000000 + i * 60);
      stream += fmt::format("data {}\n{}\nM 100644 inline f{}.txt\ndata {}\n{}\n", message.size(), message, i % 50,
                            message.size(), message);
    }
    fixture.run_git(repo, {"fast-import", "--quiet"}, stream);
    git({"reset", "--quiet", "--hard"});
    git({"remote", "add", "origin", "/nowhere/origin.git"});
    std::string updates;
    for (int i = 0; i < 50; ++i) {
      updates += fmt::format("create refs/heads/topic/{} main~{}\n", i, i * 10);
      updates += fmt::format("create refs/remotes/origin/topic/{} main~{}\n", i, i * 10 + 5);
    }
    updates += "create refs/remotes/origin/main main~3\n";
    fixture.run_git(repo, {"update-ref", "--stdin"}, updates);
    for (int i = 0; i < 50; ++i) track(fmt::format("topic/{}", i));
    track("main");
  }

  void track(const std::string& branch) {
    git({"config", "branch." + branch + ".remote", "origin"});
    git({"config", "branch." + branch + ".merge", "refs/heads/" + branch});
  }

  // What a window reads after a change: the Log's first page, the markers and the branch list.
  // With the graph, the page is the command line's in either backend, and it reads the whole walk
  // behind it, whose end is part of the cycle.
  void read_as_a_window(const GitOperationHandler& backend, bool graph) {
    auto page = backend.get_commit_history({.repo_path = repo.string(), .limit = 100, .topo_order = graph});
    ASSERT_TRUE(page) << display_text(page.error());
    ASSERT_EQ(page->size(), 100U);
    if (graph) wait_for_history_walk({.repository = repo.string(), .topo_order = true}, std::chrono::minutes(1));
    auto markers = backend.get_commit_markers({.repo_path = repo.string()});
    ASSERT_TRUE(markers) << display_text(markers.error());
    ASSERT_TRUE(markers->upstream_head);
    auto branches = backend.get_branches({.repo_path = repo.string()});
    ASSERT_TRUE(branches) << display_text(branches.error());
    ASSERT_EQ(branches->size(), 102U);
  }

  // The live bytes after each cycle of an outside commit and the reads.
  std::vector<std::size_t> cycle(const GitOperationHandler& backend, bool graph) {
    std::vector<std::size_t> live;
    for (int i = 0; i < cycles; ++i) {
      git({"commit", "--quiet", "--allow-empty", "-m", fmt::format("outside {}", i)});
      read_as_a_window(backend, graph);
      if (HasFatalFailure()) return live;
      live.push_back(test::live_heap_bytes());
    }
    return live;
  }

  static void expect_flat(const std::vector<std::size_t>& live) {
    ASSERT_EQ(live.size(), static_cast<std::size_t>(cycles));
    const std::size_t settled = live[settling_cycles - 1];
    std::size_t highest = settled;
    for (std::size_t i = settling_cycles; i < live.size(); ++i) highest = std::max(highest, live[i]);
    std::string series;
    for (std::size_t i = 0; i < live.size(); i += 20) series += fmt::format(" {}", live[i] >> 10);
    EXPECT_LE(highest - settled, allowed_growth)
        << fmt::format("{} KiB after {} cycles, {} KiB at most after {}; every 20th cycle:{}", settled >> 10,
                       settling_cycles, highest >> 10, cycles, series);
  }
};

// Two suites, which run side by side: each takes a few minutes under the sanitizers.
class InProcessReadsUnderChange : public ReadsUnderChange {};
class CommandLineReadsUnderChange : public ReadsUnderChange {};

TEST_F(InProcessReadsUnderChange, HoldNoMoreAfterEachChange) {
  make_history();
  const GixGitHandler backend(std::make_shared<CliGitHandler>());
  expect_flat(cycle(backend, false));
}

TEST_F(CommandLineReadsUnderChange, HoldNoMoreAfterEachChange) {
  make_history();
  const CliGitHandler backend;
  expect_flat(cycle(backend, true));
}

}  // namespace
}  // namespace pelmor::git
