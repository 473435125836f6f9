/*
 * Imports a history of 403 commits into a new repository, takes the hash order of five views from
 * git log, then lets six threads page through those views at once. Each thread asks for the next
 * page by offset and last hash until one comes back short, then compares the hashes it gathered
 * with git's order. The threads share the views and expected orders for reading only, and each
 * writes to a failure slot of its own, checked after the join.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "git/cli/history.h"
#include "git/cli/history_walks.h"
#include "git/record_fields.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// Several views of one repository read page by page from several threads at once, more views than
// walks are kept, so that walks are started, replaced and dropped while pages are cut from them:
// every page must still be git's.
class HistoryWalksConcurrency : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();

  void SetUp() override {
    // Two lines of 200 commits each, merged, and a branch left apart.
    std::string stream;
    int mark = 0;
    // Appends one commit to the stream and returns its mark. Marks start at 1, so 0 for from or
    // merge means no such parent. Committer dates rise by a second per commit while author dates
    // wrap: mark 142 adds 994 seconds, mark 143 adds 1001 % 1000 = 1.
    const auto commit = [&](const std::string& ref, int from, int merge) {
      ++mark;
      stream += fmt::format("commit {}\nmark :{}\nauthor Ada <ada@example.com> {} +0000\n", ref, mark,
                            1700000000 + mark * 7 % 1000);
      // The message must be exactly the 9 bytes announced: "change " takes 7, and mark % 100
      // padded to two digits stays at 2 from mark 100 on.
      stream += fmt::format("committer Ada <ada@example.com> {} +0000\ndata 9\nchange {:02}\n", 1700000000 + mark,
                            mark % 100);
      if (from > 0) stream += fmt::format("from :{}\n", from);
      if (merge > 0) stream += fmt::format("merge :{}\n", merge);
      stream += "\n";
      return mark;
    };
    int main_tip = commit("refs/heads/main", 0, 0);
    int side_tip = main_tip;
    for (int i = 0; i < 200; ++i) {
      main_tip = commit("refs/heads/main", main_tip, 0);
      side_tip = commit("refs/heads/side", side_tip, 0);
    }
    // The merge puts both lines under main, 402 commits with the root; the commit on apart is
    // reached from its own branch only.
    commit("refs/heads/main", main_tip, side_tip);
    commit("refs/heads/apart", side_tip, 0);
    const auto imported = fixture.run_git(repo, {"fast-import", "--quiet"}, std::move(stream));
    ASSERT_TRUE(imported.succeeded()) << imported.stderr_text();
  }

  void TearDown() override {
    // Walks are read in the background, so every combination of scope, date and order is waited
    // for before the fixture's members are destroyed.
    for (const CommitLogScope scope : {CommitLogScope::current_checkout, CommitLogScope::all_refs}) {
      for (const settings::CommitDateMode date :
           {settings::CommitDateMode::author_date, settings::CommitDateMode::committer_date}) {
        for (const bool topo : {true, false}) {
          wait_for_history_walk({.repository = repo.string(), .scope = scope, .date_mode = date, .topo_order = topo},
                                std::chrono::minutes(1));
        }
      }
    }
  }

  std::vector<std::string> git_order(const CommitHistoryRequest& view) {
    std::vector<std::string> arguments = {"log", "--format=%H"};
    // All refs are expected in topological order even if the request leaves topo_order unset.
    if (view.topo_order || view.scope == CommitLogScope::all_refs) arguments.emplace_back("--topo-order");
    if (view.scope == CommitLogScope::all_refs)
      arguments.insert(arguments.end(), {"--branches", "--tags", "--remotes"});
    const std::string output = fixture.git(repo, arguments);
    std::vector<std::string> order;
    for (std::string_view line : nonblank_lines(output)) order.emplace_back(line);
    return order;
  }
};

TEST_F(HistoryWalksConcurrency, PagesReadFromManyThreadsWhileWalksComeAndGoAreGits) {
  const std::vector<CommitHistoryRequest> views = {
      {.topo_order = true},
      {.commit_date_mode = settings::CommitDateMode::committer_date, .topo_order = true},
      {.scope = CommitLogScope::all_refs},
      {},
      {.commit_date_mode = settings::CommitDateMode::committer_date},
  };
  std::vector<std::vector<std::string>> expected;
  for (const CommitHistoryRequest& view : views) expected.push_back(git_order(view));
  constexpr int threads = 6;
  constexpr int readings = 4;
  std::latch start(threads);
  // Sized before the threads start, so each can write its own element without a lock.
  std::vector<std::string> failures(threads);
  std::vector<std::thread> readers;
  for (int thread = 0; thread < threads; ++thread) {
    readers.emplace_back([&, thread] {
      start.arrive_and_wait();
      for (int reading = 0; reading < readings && failures[thread].empty(); ++reading) {
        // Threads start on different views and move on by one: thread 3 reads views 3, 4, 0 and 1.
        // Threads 0 and 5 read the same views side by side.
        const std::size_t view = (thread + reading) % views.size();
        CommitHistoryRequest request = views[view];
        request.repo_path = repo.string();
        request.limit = 50;
        std::vector<std::string> rows;
        for (;;) {
          auto page = get_commit_history(request);
          if (!page) {
            failures[thread] = display_text(page.error());
            return;
          }
          for (const CommitHistoryItem& item : *page) rows.push_back(item.hash);
          // A full page is followed by another request, so rows.back() below always has a row.
          if (page->size() < 50) break;
          request.offset = rows.size();
          request.after_hash = rows.back();
        }
        if (rows != expected[view]) failures[thread] = fmt::format("view {}: {} rows, not git's", view, rows.size());
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (int thread = 0; thread < threads; ++thread) EXPECT_EQ(failures[thread], "") << "thread " << thread;
}

}  // namespace
}  // namespace pelmor::git
