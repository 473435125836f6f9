#pragma once
// The repository commands as a page reaches them: a registry with the real command table and the
// real Git service, calls made with JSON payloads and answered through futures, and every record
// sent on a channel kept. Repositories come from a GitFixture whose environment the whole process
// takes; a logging stand-in for git shows which git runs a call started.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_test_support.h"
#include "commands/app_state.h"
#include "fake_app.h"
#include "git/service/git_service.h"
#include "git_fixture.h"
#include "ipc/command_registry.h"
#include "settings/settings.h"
#include "support/task_pool.h"

namespace pelmor::test {

struct Answer {
  bool ok = false;
  std::string json;
  std::vector<std::string> frames_before;  // the channel records sent before the answer
};

inline std::string read_file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class CommandHarness {
 public:
  // The service reads and writes its settings in the fixture's folder.
  explicit CommandHarness(GitFixture& fixture, bool manage_app_state = true) : fixture_(fixture) {
    if (manage_app_state) {
      state.manage(app_state);
      app_state->settings()->initialise_config(fixture.root() / "config" / "config.toml");
    }
  }

  // Makes a stand-in the configured git: it writes its arguments, one call a line, to git_log()
  // and then runs `body` (by default the real git with the same arguments).
  void use_logging_git(std::string_view body = {}) {
    const std::string real = real_git_program().string();
    const std::string rest = body.empty() ? "exec '" + real + "' \"$@\"" : std::string(body);
    const auto program = write_script(fixture_.root() / "stub", "git",
                                      nested_look_up_by_real_git() + "echo \"$*\" >> '" + git_log().string() + "'\n" +
                                          programs_look_up_by_real_git() + "REAL_GIT='" + real + "'\n" + rest);
    configured_.reset();  // before the next one is set, as its end clears the setting
    configured_ = std::make_unique<ScopedConfiguredGit>(program);
  }
  std::filesystem::path git_log() const { return fixture_.root() / "git-calls.log"; }
  std::string git_calls() const { return read_file_text(git_log()); }

  // Starts a call; a synchronous one has its answer before this returns.
  std::future<Answer> start(std::string command, const nlohmann::json& payload) {
    return start_text(std::move(command), payload.dump());
  }
  // With the payload as the page's own text, which a parsed document cannot always stand for (a
  // key given twice).
  std::future<Answer> start_text(std::string command, std::string payload_json) {
    auto promise = std::make_shared<std::promise<Answer>>();
    InvokeMessage invoke;
    invoke.command = std::move(command);
    invoke.payload_json = std::move(payload_json);
    invoke.window_label = "main";
    invoke.reply = ReplyHandle(
        [this, promise](bool ok, std::string json) { promise->set_value({ok, std::move(json), all_frames()}); });
    invoke.open_channel = [this](std::uint64_t id) {
      return Channel(id, [this, id](std::string json) {
        std::lock_guard lock(mutex_);
        if (closed_channels_.contains(id)) throw std::runtime_error("the page has gone");
        frames_[id].push_back(nlohmann::json::parse(json).at("message").dump());
        if (close_after_first_frame_) closed_channels_.insert(id);
      });
    };
    auto answer = promise->get_future();
    EXPECT_TRUE(registry.handle(std::move(invoke)));
    return answer;
  }

  Answer call(std::string command, const nlohmann::json& payload) {
    return call_text(std::move(command), payload.dump());
  }
  Answer call_text(std::string command, std::string payload_json) {
    auto answer = start_text(std::move(command), std::move(payload_json));
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return answer.get();
  }

  std::vector<std::string> frames(std::uint64_t channel) {
    std::lock_guard lock(mutex_);
    return frames_[channel];
  }
  // From the next call on, a channel takes one record and then acts as a page that has gone away.
  void close_channels_after_first_record() { close_after_first_frame_ = true; }

  std::shared_ptr<AppState> app_state = std::make_shared<AppState>();
  FakeApp app;
  ManagedState state;
  support::TaskPool pool{4};
  CommandRegistry registry{app, state, pool};

 private:
  std::vector<std::string> all_frames() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> all;
    for (const auto& [id, list] : frames_) all.insert(all.end(), list.begin(), list.end());
    return all;
  }

  GitFixture& fixture_;
  std::unique_ptr<ScopedConfiguredGit> configured_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::vector<std::string>> frames_;
  std::set<std::uint64_t> closed_channels_;
  bool close_after_first_frame_ = false;
};

// The JSON text of a string, as a rejected call carries it.
inline std::string json_quoted(std::string_view text) { return nlohmann::json(text).dump(); }

}  // namespace pelmor::test
