#pragma once
// What the commit search tests share: the events a search sent, a search's end, and a history
// large enough to page through.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "git/commit_search/search_registry.h"
#include "git/records/progress_sink.h"
#include "git_fixture.h"

namespace pelmor::test {

using Events = std::vector<nlohmann::json>;

// The events sent through its sink, as the page would read them. The sink keeps the log alive, so
// a search that outlives a test writes into nothing that has gone.
class EventLog {
 public:
  git::ProgressSink sink() const {
    return [state = state_](std::string json) {
      {
        std::lock_guard lock(state->mutex);
        state->texts.push_back(json);
        state->events.push_back(nlohmann::json::parse(json));
      }
      state->changed.notify_all();
    };
  }

  Events events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(state_->mutex);
    return state_->texts;
  }

  // Waits, a minute at most, until the events satisfy `done`; the events then.
  Events wait_until(const std::function<bool(const Events&)>& done) const {
    std::unique_lock lock(state_->mutex);
    const bool reached = state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(state_->events); });
    EXPECT_TRUE(reached) << "the search did not get there; its events: " << nlohmann::json(state_->events).dump();
    return state_->events;
  }

  // Waits for an event of that status; the events then.
  Events wait_for_status(std::string_view status) const {
    return wait_until([status](const Events& events) { return !events.empty() && events.back()["status"] == status; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> texts;
    Events events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Waits, a minute at most, until the session's thread has ended: it holds the session until then.
inline void wait_for_search_end(const std::shared_ptr<git::commit_search::SearchSession>& session) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (session.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(session.use_count(), 1) << "the search thread of " << session->session_id << " still runs";
}

// The subjects of the commits the events carried, in order.
inline std::vector<std::string> subjects_of(const Events& events) {
  std::vector<std::string> subjects;
  for (const auto& event : events) {
    for (const auto& commit : event["commits"]) subjects.push_back(commit["message"]);
  }
  return subjects;
}

// `count` commits on main, one a second, written by fast-import; commit i (from 1) has the subject
// given for it.
inline std::filesystem::path make_history(GitFixture& fixture, int count,
                                          const std::function<std::string(int)>& subject) {
  const std::filesystem::path repository = fixture.init_repository("history");
  std::string stream;
  for (int i = 1; i <= count; ++i) {
    const std::string message = subject(i) + "\n";
    stream += "commit refs/heads/main\n";
    stream += "committer Ada Tester <ada@example.com> " + std::to_string(1700000000 + i) + " +0000\n";
    stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    stream += "M 100644 inline f.txt\ndata " + std::to_string(std::to_string(i).size() + 1) + "\n" + std::to_string(i) +
              "\n\n";
  }
  const auto imported = fixture.run_git(repository, {"fast-import", "--quiet"}, stream);
  EXPECT_TRUE(imported.succeeded()) << imported.stderr_text();
  return repository;
}

}  // namespace pelmor::test
