/*
 * Tests the commit search, which answers its start call at once and then sends its results as
 * events on a channel. A test starts a search under a session id, polls the frames the harness has
 * kept for that channel, and stops when the last one has the wanted status. The session id is also
 * what the continue and cancel commands take. Some tests put a logging or stalling git in place
 * first, to see how git was called or to keep a search running for as long as they need.
 */
#include "commands/commit_search_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "process_watch.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CommitSearchCommands : public ::testing::Test {
 protected:
  CommitSearchCommands() {
    // The manager holds the running searches between commands, so it has to be in the state before
    // the first command is called.
    harness.state.manage(std::make_shared<git::CommitSearchManager>());
    register_commit_search_commands(harness.registry);
  }

  // The channel goes over as text, such as `__CHANNEL__:3`, and its number is what the tests later
  // pass to `frames`. Searches whose events must not mix need different numbers.
  test::Answer start(json request, int channel = 3) {
    return harness.call("start_commit_search",
                        {{"request", std::move(request)}, {"onEvent", "__CHANNEL__:" + std::to_string(channel)}});
  }

  // The channel's events once the last one has the status, a minute at most.
  std::vector<json> events_until(int channel, std::string_view status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::vector<json> events;
      for (const auto& frame : harness.frames(channel)) events.push_back(json::parse(frame));
      // Only the last event counts, and each round reads the frames again from the start. When the
      // time is up, the events so far are returned, and this function reports a failure only if
      // there are none. A search that stopped halfway shows up in the caller's own checks.
      if ((!events.empty() && events.back().at("status") == status) || std::chrono::steady_clock::now() > deadline) {
        EXPECT_FALSE(events.empty()) << "no " << status;
        return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

TEST_F(CommitSearchCommands, ASearchStreamsOnItsChannelWithTheStoredDate) {
  fixture.write_file(repo, "a.txt", "a");
  fixture.commit_all(repo, "Fix one");
  fixture.write_file(repo, "b.txt", "b");
  fixture.commit_all(repo, "Fix two");
  harness.app_state->settings()->set_commit_date_mode(settings::CommitDateMode::committer_date);
  harness.use_logging_git();

  // The query is in capitals while the messages say `Fix`, so the matches below also show that
  // letter case is ignored.
  const auto answer = start({{"repoPath", repo.string()}, {"query", "FIX"}, {"sessionId", "s1"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  const auto events = events_until(3, "complete");
  // The first event reports the scan before it has counted or found anything.
  EXPECT_EQ(events.front(), json::parse(R"({"sessionId":"s1","commits":[],"scannedCount":0,"status":"scanning"})"));
  // On a slow machine the first match may come with a progress event of its own.
  std::vector<std::string> messages;
  for (const auto& event : events) {
    for (const auto& commit : event.at("commits")) messages.push_back(commit.at("message"));
  }
  // Matches come newest first, whichever events they were spread over.
  EXPECT_EQ(messages, (std::vector<std::string>{"Fix two", "Fix one"}));
  // `%cd` is git's placeholder for the committer date, so the stored setting reached the command
  // line although the request says nothing about dates.
  EXPECT_NE(harness.git_calls().find("%x00%cd%x00"), std::string::npos) << harness.git_calls();

  // The ended search is gone: a continue fails as an object, a cancel does nothing.
  const auto continued = harness.call("continue_commit_search", {{"sessionId", "s1"}});
  EXPECT_FALSE(continued.ok);
  EXPECT_EQ(continued.json, R"({"code":"COMMIT_SEARCH_SESSION_MISSING","details":""})");
  const auto cancelled = harness.call("cancel_commit_search", {{"sessionId", "s1"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.json, "null");
}

// A query that names a commit by its id or a unique prefix of it sends that commit before the walk
// has read a single commit; the walk then adds the commits whose messages mention it, and not the
// commit again. A prefix that is no commit in the scope finds only what the walk finds.
TEST_F(CommitSearchCommands, ACommitNamedByItsIdComesBeforeTheWalk) {
  fixture.write_file(repo, "a.txt", "a");
  const std::string oldest = fixture.commit_all(repo, "Oldest");
  // These commits put distance between the tip and the oldest commit, so the walk would meet the
  // oldest one late.
  for (int i = 0; i < 30; ++i) {
    fixture.write_file(repo, "a.txt", std::to_string(i));
    fixture.commit_all(repo, "Step " + std::to_string(i));
  }
  fixture.write_file(repo, "b.txt", "b");
  fixture.commit_all(repo, "Mentions " + oldest);
  // The side branch leaves the history five commits before the tip, so its own commit can't be
  // reached from `main` and is found only when the scope covers all refs.
  fixture.git(repo, {"checkout", "--quiet", "-b", "aside", "HEAD~5"});
  fixture.write_file(repo, "c.txt", "c");
  const std::string aside = fixture.commit_all(repo, "Aside");
  fixture.git(repo, {"checkout", "--quiet", "main"});

  struct Case {
    std::string query;
    std::string scope;
    std::vector<std::string> first;  // the commits of the first event with any
    std::vector<std::string> all;
  };
  // The second case uses 12 characters of the id, which the `Mentions` commit also contains, so
  // the walk still finds that message. The last two ask for the same commit and differ only in
  // scope.
  const std::vector<Case> cases = {
      {oldest, "currentCheckout", {"Oldest"}, {"Oldest", "Mentions " + oldest}},
      {oldest.substr(0, 12), "currentCheckout", {"Oldest"}, {"Oldest", "Mentions " + oldest}},
      {aside, "currentCheckout", {}, {}},
      {aside, "allRefs", {"Aside"}, {"Aside"}},
  };
  // Each case gets its own channel and a session named after it, from `hash10` on, so no events of
  // an earlier search are read.
  int channel = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query + " " + c.scope);
    const std::string session = "hash" + std::to_string(channel);
    ASSERT_TRUE(
        start({{"repoPath", repo.string()}, {"query", c.query}, {"sessionId", session}, {"scope", c.scope}}, channel)
            .ok);
    const auto events = events_until(channel, "complete");
    std::vector<std::string> first;
    std::vector<std::string> all;
    for (const auto& event : events) {
      for (const auto& commit : event.at("commits")) all.push_back(commit.at("message"));
      if (first.empty() && !event.at("commits").empty()) {
        // A count of 0 on the first event with commits proves that the commit was found before the
        // walk had read any.
        EXPECT_EQ(event.at("scannedCount"), 0) << event.dump();
        for (const auto& commit : event.at("commits")) first.push_back(commit.at("message"));
      }
    }
    // Where no commit is expected first, the comparison of the full lists below is enough: it
    // expects an empty list there.
    if (!c.first.empty()) {
      EXPECT_EQ(first, c.first);
    }
    EXPECT_EQ(all, c.all);
    ++channel;
  }
}

TEST_F(CommitSearchCommands, AnInvalidRequestIsRefusedAndTheRunningSearchGoesOn) {
  fixture.write_file(repo, "a.txt", "a");
  fixture.commit_all(repo, "First");  // a branch without commits has nothing to search, and starts no git
  const fs::path pid_file = fixture.root() / "git.pid";
  // The shell writes its own process id and then `exec` replaces it with `sleep` under the same
  // id. The file therefore names the process that keeps the search running until it is cancelled.
  harness.use_logging_git("echo $$ > '" + pid_file.string() + "'; exec sleep 1000");
  ASSERT_TRUE(start({{"repoPath", repo.string()}, {"query", "x"}, {"sessionId", "s1"}}).ok);
  const pid_t git = test::pid_written_to(pid_file);
  ASSERT_GT(git, 0);

  // One request has an empty session id, the other a query of nothing but white space. Both must
  // be refused with the same code.
  for (const json& request : {json{{"repoPath", repo.string()}, {"query", "x"}, {"sessionId", ""}},
                              json{{"repoPath", repo.string()}, {"query", " \t "}, {"sessionId", "s2"}}}) {
    // Channel 4 keeps these requests apart from channel 3, whose frames are counted at the end.
    const auto refused = start(request, 4);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"({"code":"COMMIT_SEARCH_INVALID_REQUEST","details":""})") << request.dump();
  }
  EXPECT_TRUE(test::process_running(git));
  EXPECT_TRUE(harness.call("continue_commit_search", {{"sessionId", "s1"}}).ok) << "the search is still there";

  EXPECT_TRUE(harness.call("cancel_commit_search", {{"sessionId", "s1"}}).ok);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // On Linux a process that has ended keeps its `/proc` entry until its parent has waited for it.
  // The loop therefore waits for the process to be collected and not just to stop.
  while (fs::exists("/proc/" + std::to_string(git)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(git))) << "the cancelled search's git was not reaped";
  // The one frame is the event sent when the search started, so cancelling added none.
  EXPECT_EQ(harness.frames(3).size(), 1U) << "a cancelled search reports nothing";
}

}  // namespace
}  // namespace pelmor::commands
