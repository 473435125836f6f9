// Every command of the table, as the page reaches it, given payloads no page of ours sends: each call
// is answered, none reaches a body, and the program answers a real call afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_state.h"
#include "commands/register_all_commands.h"
#include "commands/shared_state.h"
#include "fake_app.h"
#include "git/service/git_service.h"
#include "git_fixture.h"
#include "ipc/command_table.h"
#include "settings/settings.h"
#include "support/task_pool.h"

namespace pelmor::commands {
namespace {

struct Answer {
  bool ok = false;
  std::string json;
};

class EveryCommandRun {
 public:
  explicit EveryCommandRun(test::GitFixture& fixture) {
    register_shared_state(state, std::nullopt);
    state.find<AppState>()->settings()->initialise_config(fixture.root() / "config" / "config.toml");
    register_all_commands(registry);
  }

  std::future<Answer> start(std::string command, std::string payload_json) {
    auto promise = std::make_shared<std::promise<Answer>>();
    InvokeMessage invoke;
    invoke.command = std::move(command);
    invoke.payload_json = std::move(payload_json);
    invoke.window_label = "main";
    invoke.reply = ReplyHandle([promise](bool ok, std::string reply) { promise->set_value({ok, std::move(reply)}); });
    invoke.open_channel = [](std::uint64_t id) { return Channel(id, [](std::string) {}); };
    auto answer = promise->get_future();
    EXPECT_TRUE(registry.handle(std::move(invoke)));
    return answer;
  }

  test::FakeApp app;
  ManagedState state;
  support::TaskPool pool{2};
  CommandRegistry registry{app, state, pool};
};

bool read_from_payload(const ParameterSpec& parameter) {
  return parameter.kind == ParameterKind::data || parameter.kind == ParameterKind::optional_data ||
         parameter.kind == ParameterKind::channel;
}

bool required_in_payload(const ParameterSpec& parameter) {
  return parameter.kind == ParameterKind::data || parameter.kind == ParameterKind::channel;
}

// The payloads that fail before any argument is read, whatever the command takes.
std::vector<std::string> unreadable_payloads(const CommandSpec& entry) {
  std::string key = "request";
  for (const ParameterSpec& parameter : entry.parameters) {
    if (read_from_payload(parameter)) {
      key = parameter.key;
      break;
    }
  }
  const std::string member = nlohmann::json(key).dump();
  return {
      "{" + member + ":null," + member + ":null}",
      "{" + member + R"(:{"repoPath":"/a","repoPath":"/b"}})",
      "{" + member + ":",
      "\xff",
  };
}

// Payloads that read but hold no argument of the right type: refused by the first argument read,
// so only for commands that need one. A negative fraction fits no argument type of the table but a
// number, and a text fits no number.
std::vector<std::string> wrong_payloads(const CommandSpec& entry) {
  nlohmann::json wrong_types = nlohmann::json::object();
  bool needs_one = false;
  for (const ParameterSpec& parameter : entry.parameters) {
    if (read_from_payload(parameter)) {
      wrong_types[parameter.key] = parameter.type == "number" ? nlohmann::json("a text") : nlohmann::json(-1.5);
    }
    needs_one = needs_one || required_in_payload(parameter);
  }
  std::vector<std::string> payloads;
  if (!wrong_types.empty()) payloads.push_back(wrong_types.dump());
  if (needs_one) payloads.insert(payloads.end(), {"{}", "[]", "null", "\"request\"", "7"});
  return payloads;
}

TEST(MalformedPayloads, EveryCommandAnswersEveryOneAndTheProgramGoesOn) {
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  const auto repository = fixture.init_repository();
  EveryCommandRun every(fixture);
  // Every payload is read by one reader before the command is looked at further, so the 2 MB
  // nesting goes to one command of each mode rather than to all of them.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  for (const std::string name : {"validate_repo_path", "get_repo_status"}) {
    auto answer = every.start(name, deep);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
    const Answer got = answer.get();
    EXPECT_FALSE(got.ok) << name;
    EXPECT_TRUE(got.json.starts_with("\"invalid payload for command `" + name + "`: ")) << got.json;
  }
  for (const CommandSpec& entry : command_table()) {
    const std::string name(entry.name);
    for (const std::string& payload : unreadable_payloads(entry)) {
      auto answer = every.start(name, payload);
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
      const Answer got = answer.get();
      EXPECT_FALSE(got.ok) << name << ": " << payload.substr(0, 40);
      EXPECT_TRUE(got.json.starts_with("\"invalid payload for command `" + name + "`: ")) << got.json;
    }
    for (const std::string& payload : wrong_payloads(entry)) {
      auto answer = every.start(name, payload);
      ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
      EXPECT_FALSE(answer.get().ok) << name << ": " << payload;
    }
  }
  auto answer = every.start("validate_repo_path", nlohmann::json{{"repoPath", repository.string()}}.dump());
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const Answer got = answer.get();
  EXPECT_TRUE(got.ok) << got.json;
}

}  // namespace
}  // namespace pelmor::commands
