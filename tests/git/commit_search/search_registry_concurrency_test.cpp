/*
 * Runs commit searches through a SearchRegistry on real threads and checks the JSON events they
 * send, against repositories built by the fixture or shell scripts standing in for git. A test
 * starts a search under a window label with an EventLog as its sink, waits for a status, and then
 * continues, replaces or cancels the search by label and session identifier. The clock is handed
 * to the registry, so a test decides whether events come from full batches and pauses or from
 * elapsed time. Because the worker thread holds its session, the end of a search is seen by the
 * session's reference count falling, which is why the tests and the fixture take care over who
 * keeps a strong handle.
 */
#include "git/commit_search/search_registry.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <latch>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "process_watch.h"
#include "search_test_support.h"
#include "signing_keys.h"
#include "temporary_folder.h"

namespace pelmor::git::commit_search {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::EventLog;
using test::Events;
using Clock = std::chrono::steady_clock;

// Time that stands still: events come only for full batches and pauses, never for time alone.
SearchTiming frozen_time() {
  return {.now = [] { return Clock::time_point(); }};
}

// Time that moves on 60 ms at each look, so that every second record is due for an event.
SearchTiming fast_time() {
  // The counter is held by shared_ptr so that copies of the callable go on counting together, and
  // it is atomic because the search reads the clock from its own thread.
  auto ticks = std::make_shared<std::atomic<int>>(0);
  // The increment comes before the multiplication, so successive looks give 60, 120, 180 ms and
  // two looks in a row are never the same.
  return {.now = [ticks] { return Clock::time_point(std::chrono::milliseconds(60 * ++*ticks)); }};
}

// Searches over real repositories of the test's own, with this process's git environment set to the
// fixture's.
class CommitSearch : public ::testing::Test {
 protected:
  // Starts a search and records it for TearDown. A refused start is a test failure and gives null,
  // so a caller may use the pointer only where the start is expected to succeed. Callers that
  // later use wait_for_search_end must keep a single strong handle, since it waits for a reference
  // count of one.
  std::shared_ptr<SearchSession> start(SearchRegistry& registry, const std::string& label, CommitSearchRequest request,
                                       const EventLog& log,
                                       settings::CommitDateMode date_mode = settings::CommitDateMode::author_date) {
    auto started = registry.start(label, std::move(request), date_mode, log.sink());
    EXPECT_TRUE(started) << (started ? "" : started.error().details);
    if (!started) return nullptr;
    // Stored as a weak_ptr: a strong one here would keep the count above one and make
    // wait_for_search_end time out.
    sessions_.push_back(*started);
    return *started;
  }

  // No test leaves a search running: once the test's own handles are gone, only a search thread
  // can hold a session.
  void TearDown() override {
    // Cancelling comes first for the whole list, so that the searches wind down side by side while
    // the loop below waits. The handle from lock() lives only for its if statement and so does not
    // hold up the expiry that is waited for.
    for (const auto& started : sessions_) {
      if (auto session = started.lock()) session->cancel();
    }
    // One deadline covers the sessions together, so several stuck searches cost a minute in total
    // and not a minute apiece.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (const auto& started : sessions_) {
      while (!started.expired() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(started.expired()) << "a search thread still runs";
    }
  }

  // The 1,000 commits of a long history, 130 of them ("Fix needle <n>") matching "NEEDLE".
  fs::path long_history() {
    // Multiples of 7 up to 910 give 910 / 7 = 130 matches. Git lists the newest first, so commits
    // 1000 to 911 pass without a match and commit 910, the 91st record, is the first one. The
    // counts expected in the tests follow from these numbers.
    return test::make_history(fixture_, 1000, [](int i) {
      return i % 7 == 0 && i <= 910 ? "Fix needle " + std::to_string(i) : "change " + std::to_string(i);
    });
  }

  // A stand-in for git, set as the configured program for the rest of the test.
  void use_script_as_git(std::string_view body) {
    const fs::path script =
        test::write_script(fixture_.root() / "bin", "git", test::programs_look_up_by_real_git() + std::string(body));
    // emplace destroys an override set earlier in the test before it makes the new one, so two of
    // them never overlap.
    configured_git_.emplace(script);
  }

  // The order of these members matters: environment_ is built from fixture_, and members are
  // destroyed in reverse, so the overrides are undone while the fixture still exists.
  test::GitFixture fixture_;
  test::ScopedGitEnvironment environment_{fixture_};
  std::optional<test::ScopedConfiguredGit> configured_git_;
  std::vector<std::weak_ptr<SearchSession>> sessions_;
};

// For a stand-in git's scan: the second log, which reads the rows of the matches named on its
// standard input, answered with each hash as its abbreviation and "needle" as its subject.
std::string rows_of_stand_in() {
  // The spaces around $* let the pattern find --stdin as a whole argument even in first or last
  // place. A row is five fields, each ended by a NUL: the hash twice, "d", an empty one and
  // "needle". The exit keeps the second log from falling through to the scan output that callers
  // append after this text; the scan itself has no --stdin and passes on to it.
  return "case \" $* \" in *' --stdin '*) while read -r h; do printf '%s\\000%s\\000d\\000\\000needle\\000' \"$h\" "
         "\"$h\"; done; exit 0;; esac\n";
}

// The scope keeps its default here; a test that wants every reference sets it on the returned
// request. The default identifier "s1" is the one the tests pass to continue_search and cancel.
CommitSearchRequest request_for(const fs::path& repository, std::string query, std::string session_id = "s1") {
  return {.repo_path = repository.string(), .query = std::move(query), .session_id = std::move(session_id)};
}

std::vector<std::string> statuses(const Events& events) {
  std::vector<std::string> list;
  for (const auto& event : events) list.push_back(event["status"]);
  return list;
}

// With 130 matches in batches of 25, the opening event is empty, three scanning events and the
// paused one bring 100, and after the continue one scanning event brings 25 and the complete one
// the last 5.
TEST_F(CommitSearch, PagesOfMatchesPauseAtEveryHundredthUntilContinued) {
  const fs::path repository = long_history();
  // The stream looks at the clock first just before it reads: it waits there until the test has
  // asked for a continue while nothing was paused.
  auto gate = std::make_shared<std::latch>(1);
  // exchange(false) gives true just once, so the first look alone waits at the gate and later
  // looks return at once.
  auto first_look = std::make_shared<std::atomic<bool>>(true);
  auto registry = std::make_shared<SearchRegistry>(SearchTiming{.now = [gate, first_look] {
    if (first_look->exchange(false)) gate->wait();
    return Clock::time_point();
  }});
  EventLog log;
  auto session = start(*registry, "main", request_for(repository, "NEEDLE"), log);
  // The opening event shows that the search is under way, while the closed gate keeps it from
  // having reached a pause.
  log.wait_until([](const Events& events) { return !events.empty(); });
  // This has to stay an EXPECT: an ASSERT would leave the test before count_down, and the search
  // thread would wait at the gate for good, where cancelling cannot reach it.
  EXPECT_TRUE(registry->continue_search("main", "s1")) << "a continue while scanning is no failure";
  gate->count_down();

  Events events = log.wait_for_status("paused");
  // The raw text is compared because parsing into nlohmann::json sorts the keys, which would hide
  // a change in their order.
  EXPECT_EQ(log.texts().front(), R"({"sessionId":"s1","commits":[],"scannedCount":0,"status":"scanning"})");
  EXPECT_EQ(statuses(events), (std::vector<std::string>{"scanning", "scanning", "scanning", "scanning", "paused"}))
      << "the early continue must not have let the search run past its pause";
  EXPECT_EQ(events.back()["commits"].size(), 25U);
  // Newest first: the hundredth match is commit 910 - 99 * 7.
  EXPECT_EQ(events.back()["scannedCount"], 1000 - (910 - 99 * 7) + 1);
  // That is commit 910 - 693 = 217, the 784th record counted down from 1000, so the count above
  // stops at the match that caused the pause.
  EXPECT_EQ(test::subjects_of(events).back(), "Fix needle " + std::to_string(910 - 99 * 7));

  ASSERT_TRUE(registry->continue_search("main", "s1"));
  events = log.wait_for_status("complete");
  // The complete event is sent while the thread still runs. The search has to be over before the
  // continue further down can be expected to find nothing.
  test::wait_for_search_end(session);
  EXPECT_EQ(statuses(events), (std::vector<std::string>{"scanning", "scanning", "scanning", "scanning", "paused",
                                                        "scanning", "complete"}));
  EXPECT_EQ(events.back()["commits"].size(), 5U);
  EXPECT_EQ(events.back()["scannedCount"], 1000);
  EXPECT_EQ(test::subjects_of(events).size(), 130U);
  for (const auto& event : events) {
    EXPECT_EQ(event["sessionId"], "s1");
    EXPECT_FALSE(event.contains("error"));
  }
  auto again = registry->continue_search("main", "s1");
  ASSERT_FALSE(again) << "the ended search is forgotten";
  EXPECT_EQ(support::write_json(again.error()), R"({"code":"COMMIT_SEARCH_SESSION_MISSING","details":""})");
}

TEST_F(CommitSearch, ProgressComesWhileNothingMatches) {
  const fs::path repository = long_history();
  auto registry = std::make_shared<SearchRegistry>(fast_time());
  EventLog log;
  start(*registry, "main", request_for(repository, "no such text"), log);
  const Events events = log.wait_for_status("complete");
  // Around 500 events are expected for 1,000 records, so the bound leaves plenty of room and still
  // fails if events come only at the start and the end.
  ASSERT_GT(events.size(), 100U) << "an event for every second record";
  std::uint64_t previous = 0;
  // The opening event and the final one are left out: the final count may equal the one before it,
  // for instance when record 1000 was already reported. Writing i + 1 < size also avoids an
  // unsigned subtraction.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_TRUE(events[i]["commits"].empty());
    EXPECT_GT(events[i]["scannedCount"].get<std::uint64_t>(), previous) << i;
    previous = events[i]["scannedCount"];
  }
  EXPECT_TRUE(events.back()["commits"].empty());
  EXPECT_EQ(events.back()["scannedCount"], 1000U);
}

TEST_F(CommitSearch, MatchesWhatGitPrintsButNotDatesOrParents) {
  const fs::path repository = fixture_.init_repository();
  fixture_.write_file(repository, "a.txt", "a");
  const std::string parent = fixture_.commit_all(repository, "Add the Ünïcode parser\n\nIt reads ÉCOLE.");
  fixture_.write_file(repository, "b.txt", "b");
  const std::string child = fixture_.commit_all(repository, "Second");
  // Four hex digits in upper case, with spaces put around them in the query, check that a hash
  // prefix is matched after trimming and without regard to case.
  std::string upper_prefix = child.substr(0, 4);
  for (char& c : upper_prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // The hashes are listed in the order the events must bring them, newest first, so the child
  // stands before its parent.
  struct Case {
    std::string query;
    std::vector<std::string> hashes;
  };
  const std::vector<Case> cases = {
      {"  " + upper_prefix + " ", {child}},
      {"ünïCODE", {parent}},
      {"école", {parent}},
      {parent.substr(0, 12), {parent}},  // the child names it as its parent: that does not count
      {"2024-01-02", {}},
      {"ADA@example", {child, parent}},
  };
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  for (const auto& c : cases) {
    EventLog log;
    auto session = start(*registry, "main", request_for(repository, c.query), log);
    const Events events = log.wait_for_status("complete");
    // The registry is shared by the cases, and the next start under "main" would replace a search
    // that is still there. Waiting keeps the cases apart.
    test::wait_for_search_end(session);
    std::vector<std::string> hashes;
    for (const auto& event : events) {
      for (const auto& commit : event["commits"]) hashes.push_back(commit["hash"]);
    }
    EXPECT_EQ(hashes, c.hashes) << c.query;
    // Both commits count as scanned whether or not they match, which shows that a query without
    // matches still reads the whole history.
    EXPECT_EQ(events.back()["scannedCount"], 2) << c.query;
  }
}

TEST_F(CommitSearch, MatchesCarryTheirLabelsAndSignatureKind) {
  const fs::path repository = fixture_.init_repository();
  const test::TemporaryGpgKey gpg_key(fixture_.root() / "gnupg", "Ada Tester <ada@example.com>");
  const test::SshKeyPair ssh_key = test::make_ssh_key(fixture_.root() / "keys" / "id", "ada");
  fixture_.write_file(repository, "a.txt", "a");
  const std::string unsigned_commit = fixture_.commit_all(repository, "needle unsigned");
  // Tagged while the unsigned commit is still HEAD, so v1 belongs to the oldest match, whereas the
  // branch made at the end shares the newest commit with main.
  fixture_.git(repository, {"tag", "-a", "v1", "-m", "release"});
  fixture_.write_file(repository, "b.txt", "b");
  fixture_.git(repository, {"add", "."});
  fixture_.git(repository,
               {"-c", "user.signingkey=" + gpg_key.fingerprint(), "commit", "-q", "-S", "-m", "needle gpg"});
  // rev-parse ends its output with a newline; the first 40 characters are the SHA-1 hash alone.
  const std::string gpg_commit = fixture_.git(repository, {"rev-parse", "HEAD"}).substr(0, 40);
  fixture_.write_file(repository, "c.txt", "c");
  fixture_.git(repository, {"add", "."});
  fixture_.git(repository, {"-c", "gpg.format=ssh", "-c", "user.signingkey=" + ssh_key.private_key.string(), "commit",
                            "-q", "-S", "-m", "needle ssh"});
  fixture_.git(repository, {"branch", "topic"});

  // Three matches do not fill a batch of 25 and the clock stands still, so they arrive together in
  // the complete event and reading the last event is enough.
  const auto search = [&](const fs::path& folder) {
    auto registry = std::make_shared<SearchRegistry>(frozen_time());
    EventLog log;
    auto session = start(*registry, "main", request_for(folder, "needle"), log);
    const Events events = log.wait_for_status("complete");
    test::wait_for_search_end(session);
    return events.back()["commits"];
  };
  const auto commits = search(repository);
  ASSERT_EQ(commits.size(), 3U);
  EXPECT_EQ(commits[0]["signatureStatus"], "signed");
  EXPECT_EQ(commits[0]["keyType"], "ssh");
  EXPECT_EQ(commits[0]["refDecorations"],
            nlohmann::json::parse(R"([{"name":"main","kind":"localBranch"},{"name":"topic","kind":"localBranch"}])"));
  EXPECT_EQ(commits[1]["hash"], gpg_commit);
  EXPECT_EQ(commits[1]["signatureStatus"], "signed");
  EXPECT_EQ(commits[1]["keyType"], "gpg");
  EXPECT_EQ(commits[2]["hash"], unsigned_commit);
  EXPECT_EQ(commits[2]["signatureStatus"], "none");
  EXPECT_TRUE(commits[2]["keyType"].is_null());
  EXPECT_EQ(commits[2]["refDecorations"], nlohmann::json::parse(R"([{"name":"v1","kind":"tag"}])"));

  // Where the repository library finds no repository (git goes to the one above), the matches
  // come all the same, without a signature kind.
  const fs::path elsewhere = fixture_.root() / "elsewhere";
  fs::create_directories(elsewhere);
  use_script_as_git("cd '" + repository.string() + "' && exec git \"$@\"");
  const auto unopened = search(elsewhere);
  ASSERT_EQ(unopened.size(), 3U);
  for (const auto& commit : unopened) EXPECT_EQ(commit["signatureStatus"], "none") << commit["message"];
}

TEST_F(CommitSearch, AnUnbornHeadHasNothingToSearchUnlessEveryReferenceIs) {
  const fs::path repository = fixture_.init_repository();
  const fs::path marker = fixture_.root() / "git-ran";
  // The marker is touched before the real git takes over, so the file's presence tells whether the
  // search ran git, whatever git then answers. It is installed after init_repository, whose own
  // git calls must not count.
  use_script_as_git("touch '" + marker.string() + "'; exec git \"$@\"");
  auto registry = std::make_shared<SearchRegistry>(frozen_time());

  EventLog current;
  auto session = start(*registry, "main", request_for(repository, "x"), current);
  current.wait_for_status("complete");
  test::wait_for_search_end(session);
  EXPECT_EQ(current.texts(),
            (std::vector<std::string>{R"({"sessionId":"s1","commits":[],"scannedCount":0,"status":"scanning"})",
                                      R"({"sessionId":"s1","commits":[],"scannedCount":0,"status":"complete"})"}));
  // Looked at only after the thread has ended, when it can no longer start git. The search of the
  // current branch finished without running it.
  EXPECT_FALSE(fs::exists(marker));

  EventLog all;
  CommitSearchRequest request = request_for(repository, "x");
  // With every reference in scope an unborn HEAD does not settle the matter, as other branches
  // could have commits, so git is asked even though it finds none here.
  request.scope = CommitLogScope::all_refs;
  session = start(*registry, "main", request, all);
  EXPECT_EQ(statuses(all.wait_for_status("complete")), (std::vector<std::string>{"scanning", "complete"}));
  test::wait_for_search_end(session);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(CommitSearch, FailuresEndTheSearchWithOneErrorEvent) {
  const fs::path not_a_repository = fixture_.root() / "plain";
  fs::create_directories(not_a_repository);
  struct Case {
    std::string name;
    std::optional<std::string> script;  // nothing: the real git
    fs::path folder;
    std::string code;
    std::string details;  // a part of them
    std::size_t matches_before;
  };
  // The short record stops inside its third field, which counts from zero as field 2. In the last
  // case printf repeats its format for the arguments 1 and 2, giving two whole records, h1 and h2,
  // before git fails with 128.
  const std::vector<Case> cases = {
      {"not a repository", std::nullopt, not_a_repository, "COMMIT_SEARCH_GIT_FAILED", "not a git repository", 0},
      {"missing folder", std::nullopt, fixture_.root() / "missing", "COMMIT_SEARCH_START_FAILED",
       "No such file or directory", 0},
      {"record cut short", "printf 'h\\000name\\000em'", not_a_repository, "COMMIT_SEARCH_PARSE_FAILED", "field=2", 0},
      {"git failing after matches",
       rows_of_stand_in() + "printf 'h%s\\000needle\\000e\\000needle\\000' 1 2; "
                            "echo 'fatal: broken pack' >&2; exit 128",
       not_a_repository, "COMMIT_SEARCH_GIT_FAILED", "fatal: broken pack", 2},
  };
  for (const auto& c : cases) {
    configured_git_.reset();
    if (c.script) use_script_as_git(*c.script);
    auto registry = std::make_shared<SearchRegistry>(frozen_time());
    EventLog log;
    auto session = start(*registry, "main", request_for(c.folder, "needle"), log);
    const Events events = log.wait_for_status("error");
    test::wait_for_search_end(session);
    ASSERT_GE(events.size(), 2U) << c.name;
    EXPECT_EQ(events.front()["status"], "scanning") << c.name;
    const auto& last = events.back();
    EXPECT_EQ(last["error"]["code"], c.code) << c.name;
    EXPECT_NE(last["error"]["details"].get<std::string>().find(c.details), std::string::npos)
        << c.name << ": " << last["error"]["details"];
    // Matches read before the failure come in an earlier event, and the error event itself carries
    // none. For the last case that means both matches are sent although two do not fill a batch.
    EXPECT_TRUE(last["commits"].empty()) << c.name;
    EXPECT_EQ(test::subjects_of(events).size(), c.matches_before) << c.name;
    EXPECT_EQ(last["scannedCount"], c.matches_before) << c.name;
    EXPECT_EQ(std::ranges::count(statuses(events), "error"), 1) << c.name;
  }
}

TEST_F(CommitSearch, GitsStandardErrorIsCutToItsFirst64KiB) {
  // 70,000 bytes are more than the 65,536 kept and more than a Linux pipe holds by default, so the
  // script can finish only if the search goes on draining the pipe, or closes it, after the cut.
  use_script_as_git("head -c 70000 /dev/zero | tr '\\000' x >&2; exit 1");
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  EventLog log;
  auto session = start(*registry, "main", request_for(fixture_.root(), "x"), log);
  const Events events = log.wait_for_status("error");
  // Compared as a whole, so a mark of the cut or a trailing byte would fail too.
  EXPECT_EQ(events.back()["error"]["details"], std::string(65536, 'x'));
}

TEST_F(CommitSearch, GitRunsWithoutLazyFetches) {
  const fs::path environment = fixture_.root() / "environment";
  // The script prints no records and exits with 0, which the search takes as an empty history, so
  // it ends with complete and not with an error.
  use_script_as_git("env > '" + environment.string() + "'");
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  EventLog log;
  auto session = start(*registry, "main", request_for(fixture_.root(), "x"), log);
  log.wait_for_status("complete");
  test::wait_for_search_end(session);
  std::ifstream file(environment);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The newline on either side makes this a whole line of env's output, so a longer name or
  // another value does not pass.
  EXPECT_NE(text.find("\nGIT_NO_LAZY_FETCH=1\n"), std::string::npos) << text;
}

// A stand-in git that prints one matching record and then waits until it is killed.
std::string endless_git(const fs::path& pids) {
  // The shell writes its own process id and then becomes sleep through exec, keeping that id.
  // Without exec the recorded process would be the shell, and killing it would leave sleep
  // running. The record matches "needle" but stays unsent under a frozen clock, as one match does
  // not fill a batch.
  return rows_of_stand_in() + "echo $$ >> '" + pids.string() +
         "'; printf 'h\\000needle\\000e\\000needle\\000'; exec sleep 1000";
}

TEST_F(CommitSearch, ANewerSearchOfTheWindowKillsTheEarlierOnesGit) {
  const fs::path pids = fixture_.root() / "pids";
  use_script_as_git(endless_git(pids));
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  EventLog first_log;
  auto first = start(*registry, "main", request_for(fixture_.root(), "needle", "first"), first_log);
  const pid_t first_git = test::pid_written_to(pids);
  ASSERT_GT(first_git, 0);

  EventLog second_log;
  auto second = start(*registry, "main", request_for(fixture_.root(), "needle", "second"), second_log);
  test::wait_for_search_end(first);
  // A killed process keeps its /proc entry until its parent has waited for it, so a missing entry
  // shows both that git was stopped and that it was reaped.
  EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(first_git))) << "the first git was not reaped";
  // Its match was read but not yet due: nothing of it may follow the opening event.
  EXPECT_EQ(first_log.texts(),
            (std::vector<std::string>{R"({"sessionId":"first","commits":[],"scannedCount":0,"status":"scanning"})"}));
  EXPECT_FALSE(second->cancelled);
  EXPECT_EQ(second_log.wait_until([](const Events& events) { return !events.empty(); }).front()["sessionId"], "second");

  // Another identifier leaves the window's search alone; its own ends it, silently.
  registry->cancel("main", "first");
  // The identifier has to match as well as the label, so a late cancel meant for a replaced search
  // does not hit its successor.
  EXPECT_FALSE(second->cancelled);
  registry->cancel("main", "second");
  test::wait_for_search_end(second);
  // Just the opening event: neither the cancel nor the match already read adds another.
  EXPECT_EQ(second_log.events().size(), 1U);
}

TEST_F(CommitSearch, APausedSearchEndsSilentlyWhenCancelledOrItsWindowCloses) {
  const fs::path repository = long_history();
  const std::vector<std::pair<std::string, std::function<void(SearchRegistry&)>>> ways = {
      {"cancel", [](SearchRegistry& registry) { registry.cancel("main", "s1"); }},
      {"window closed", [](SearchRegistry& registry) { registry.cancel_window("main"); }},
  };
  for (const auto& [name, stop] : ways) {
    auto registry = std::make_shared<SearchRegistry>(frozen_time());
    EventLog log;
    auto session = start(*registry, "main", request_for(repository, "needle"), log);
    // The number of events at the pause is the yardstick. It is compared only after the thread has
    // ended, so an event sent on the way out would be noticed.
    const std::size_t events = log.wait_for_status("paused").size();
    stop(*registry);
    test::wait_for_search_end(session);
    EXPECT_EQ(log.events().size(), events) << name;
    EXPECT_FALSE(registry->continue_search("main", "s1")) << name;
  }
}

// The first search is paused when the second takes its label, so its thread winds up after the
// newer one is registered. If that clean-up removed whatever stands under "main", the continue
// below would fail.
TEST_F(CommitSearch, ASearchThatEndsAfterItWasReplacedLeavesTheNewerOne) {
  const fs::path repository = long_history();
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  EventLog first_log;
  auto first = start(*registry, "main", request_for(repository, "needle", "first"), first_log);
  first_log.wait_for_status("paused");
  EventLog second_log;
  start(*registry, "main", request_for(repository, "needle", "second"), second_log);
  // The first thread must be gone before the second search is continued, otherwise its clean-up
  // might not have happened yet and the test would prove nothing.
  test::wait_for_search_end(first);
  second_log.wait_for_status("paused");
  ASSERT_TRUE(registry->continue_search("main", "second"));
  EXPECT_EQ(second_log.wait_for_status("complete").back()["scannedCount"], 1000);
}

TEST_F(CommitSearch, WindowsSearchSideBySide) {
  const fs::path repository = long_history();
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  EventLog main_log;
  EventLog settings_log;
  start(*registry, "main", request_for(repository, "needle", "m"), main_log);
  start(*registry, "settings", request_for(repository, "needle", "s"), settings_log);
  // Both wait at their pause at the same time.
  main_log.wait_for_status("paused");
  settings_log.wait_for_status("paused");
  // Continued in the opposite order to their start, so that neither window depends on the other
  // having moved on first.
  ASSERT_TRUE(registry->continue_search("settings", "s"));
  ASSERT_TRUE(registry->continue_search("main", "m"));
  EXPECT_EQ(test::subjects_of(main_log.wait_for_status("complete")).size(), 130U);
  EXPECT_EQ(test::subjects_of(settings_log.wait_for_status("complete")).size(), 130U);
  EXPECT_FALSE(registry->continue_search("settings", "m")) << "a window reaches only its own search";
}

TEST_F(CommitSearch, AnInvalidRequestChangesNothing) {
  const fs::path pids = fixture_.root() / "pids";
  use_script_as_git(endless_git(pids));
  auto registry = std::make_shared<SearchRegistry>(frozen_time());
  EventLog log;
  auto running = start(*registry, "main", request_for(fixture_.root(), "needle"), log);
  // One request has an empty session identifier; the other has a query of a space, a tab and an
  // ideographic space (U+3000), which counts as blank just like ASCII white space.
  for (const auto& request : {request_for(fixture_.root(), "needle", ""), request_for(fixture_.root(), " \t\u3000")}) {
    auto refused = registry->start("main", request, settings::CommitDateMode::author_date, log.sink());
    ASSERT_FALSE(refused);
    EXPECT_EQ(support::write_json(refused.error()), R"({"code":"COMMIT_SEARCH_INVALID_REQUEST","details":""})");
  }
  EXPECT_FALSE(running->cancelled);
  EXPECT_TRUE(registry->continue_search("main", "s1"));
}

}  // namespace
}  // namespace pelmor::git::commit_search
