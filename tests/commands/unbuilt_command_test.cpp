/*
 * Checks how commands without a body of their own answer: their arguments are still read, so a bad
 * payload gets the argument error, and an accepted one gets a fixed "not available yet" failure.
 * The fixture fills a registry from command table entries and sends it messages with JSON text as
 * payload. Commands must be registered before they are called, and each call blocks until its
 * reply has arrived.
 */
#include "commands/unbuilt_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fake_app.h"
#include "ipc/command_registry.h"
#include "ipc/command_table.h"
#include "support/task_pool.h"

namespace pelmor {
namespace {

struct Answer {
  bool handled = false;
  bool ok = false;
  std::string json;
};

class UnbuiltCommandTest : public ::testing::Test {
 protected:
  // Binds the body of a command not built yet to each of these table entries, built or not.
  void add_unbuilt(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      const CommandSpec* entry = find_command_spec(name);
      // A fatal assertion leaves only this helper, not the test that called it, so the names after
      // a missing one stay unregistered while the test goes on.
      ASSERT_NE(entry, nullptr) << name;
      // The body keeps the pointer to the table entry, so the entry has to outlive the registry.
      registry.add({std::string(name), entry->mode,
                    [entry](CommandCall& call) { return answer_unbuilt_command(*entry, call); }});
    }
  }

  Answer call(std::string command, const nlohmann::json& payload) {
    // The reply callback shares ownership of the promise, which therefore lasts as long as the
    // callback does. A promise takes one value, so a second reply to the same call would throw.
    auto promise = std::make_shared<std::promise<Answer>>();
    InvokeMessage invoke;
    invoke.command = std::move(command);
    invoke.payload_json = payload.dump();
    invoke.window_label = "main";
    invoke.reply =
        ReplyHandle([promise](bool ok, std::string json) { promise->set_value({true, ok, std::move(json)}); });
    invoke.open_channel = [](std::uint64_t id) { return Channel(id, [](std::string) {}); };
    auto answer = promise->get_future();
    const bool handled = registry.handle(std::move(invoke));
    // Waits without a time limit: a command that is never answered hangs the test here. The
    // callback fills in handled as true, and the registry's own return value then replaces it.
    Answer got = answer.get();
    got.handled = handled;
    return got;
  }

  test::FakeApp app;
  ManagedState state;
  support::TaskPool pool{2};
  // Built from the three members above, so it stays last: it is constructed after them and
  // destroyed before them.
  CommandRegistry registry{app, state, pool};
};

TEST_F(UnbuiltCommandTest, ReadsTheArgumentsBeforeAnsweringUnavailable) {
  add_unbuilt({"get_repo_status", "commit_changes", "set_auto_fetch_interval_minutes", "get_ai_configuration"});
  // A request may be an object, where an unknown key such as extra is let through, or an array of
  // its field values. Null is refused as a request, and a payload that is itself an array counts
  // as lacking the key.
  const struct {
    std::string command;
    nlohmann::json payload;
    std::string error;
  } cases[] = {
      {"get_repo_status",
       {{"repoPath", "/r"}},
       "invalid args `request` for command `get_repo_status`: command get_repo_status missing required key request"},
      {"get_repo_status",
       {{"request", {{"repoPath", "/r"}, {"extra", 1}}}},
       "Command get_repo_status is not available yet"},
      {"get_repo_status", {{"request", {"/r"}}}, "Command get_repo_status is not available yet"},
      {"get_repo_status",
       {{"request", nullptr}},
       "invalid args `request` for command `get_repo_status`: invalid type: null, expected struct RepoRequest"},
      {"get_repo_status", nlohmann::json::array({"/r"}),
       "invalid args `request` for command `get_repo_status`: command get_repo_status missing required key request"},
      {"commit_changes",
       {{"request", {"/r", "message", false, false}}, {"onProgress", "progress"}},
       "invalid channel value `progress`, expected a string in the `__CHANNEL__:ID` format"},
      {"set_auto_fetch_interval_minutes",
       {{"autoFetchIntervalMinutes", 5}},
       "Command set_auto_fetch_interval_minutes is not available yet"},
      {"get_ai_configuration", nlohmann::json::object(), "Command get_ai_configuration is not available yet"},
      {"get_ai_configuration", {{"profileId", nullptr}}, "Command get_ai_configuration is not available yet"},
  };
  for (const auto& c : cases) {
    const Answer got = call(c.command, c.payload);
    ASSERT_TRUE(got.handled) << c.command;
    EXPECT_FALSE(got.ok);
    // The reply is a JSON string, so the plain error text is dumped to get the same quotes and
    // escapes.
    EXPECT_EQ(got.json, nlohmann::json(c.error).dump()) << c.command << " " << c.payload;
  }
}

TEST_F(UnbuiltCommandTest, WholeNumberArgumentsRefuseWhatDoesNotFit) {
  add_unbuilt({"set_auto_fetch_interval_minutes"});
  // A negative number, a fraction, 2^32 (one more than 32 unsigned bits hold) and a number written
  // as text. Only the shared start of the error is compared.
  for (nlohmann::json value :
       {nlohmann::json(-5), nlohmann::json(2.5), nlohmann::json(4294967296ULL), nlohmann::json("5")}) {
    const Answer got = call("set_auto_fetch_interval_minutes", {{"autoFetchIntervalMinutes", value}});
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.json.starts_with(
        "\"invalid args `autoFetchIntervalMinutes` for command `set_auto_fetch_interval_minutes`: invalid "))
        << value << " gave " << got.json;
  }
}

TEST_F(UnbuiltCommandTest, AnAnnouncingCommandNotBuiltYetFailsAndSoAnnouncesNothing) {
  std::atomic<int> announced = 0;
  registry.set_settings_announcer([&announced] { ++announced; });
  register_unbuilt_commands(registry);
  for (std::string_view name : unbuilt_command_names()) {
    if (find_command_spec(name)->announcement == SettingsAnnouncement::none) continue;
    // An empty payload will do for each command: whether a missing argument or the unbuilt body
    // refuses it, the answer is a failure.
    const Answer got = call(std::string(name), nlohmann::json::object());
    EXPECT_TRUE(got.handled) << name;
    EXPECT_FALSE(got.ok) << name;
  }
  EXPECT_EQ(announced, 0);
}

}  // namespace
}  // namespace pelmor
