#include "ipc/command_registry.h"

#include "ipc/command_binding.h"
#include "ipc/command_table.h"
#include "ipc/payload.h"
#include "latch_release.h"
#include "support/json_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace pelmor {
namespace {

// The display-free part of the application handle; window calls never reach it here.
class NoWindows final : public AppHandle {
 public:
  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  bool is_window_visible(std::string_view) const override { return false; }
  void emit_event(std::string_view, const nlohmann::ordered_json&, std::optional<std::string_view>) override {}
};

struct Answer {
  bool ok = false;
  std::string json;
  std::thread::id thread;
};

class CommandRegistryTest : public ::testing::Test {
 protected:
  // A message whose answer fulfils the returned future.
  std::pair<InvokeMessage, std::future<Answer>> message(std::string command,
                                                        nlohmann::json payload = nlohmann::json::object()) {
    return raw_message(std::move(command), payload.dump());
  }
  // The same with the payload's text as a page could post it.
  std::pair<InvokeMessage, std::future<Answer>> raw_message(std::string command, std::string payload_json) {
    auto promise = std::make_shared<std::promise<Answer>>();
    InvokeMessage invoke;
    invoke.command = std::move(command);
    invoke.payload_json = std::move(payload_json);
    invoke.window_label = "main";
    invoke.reply = ReplyHandle([promise](bool ok, std::string json) {
      promise->set_value({ok, std::move(json), std::this_thread::get_id()});
    });
    invoke.open_channel = [this](std::uint64_t id) {
      return Channel(id, [this, id](std::string json) { frames.push_back(std::to_string(id) + " " + json); });
    };
    return {std::move(invoke), promise->get_future()};
  }

  NoWindows app;
  ManagedState state;
  support::TaskPool pool{2};
  CommandRegistry registry{app, state, pool};
  std::vector<std::string> frames;
};

TEST_F(CommandRegistryTest, SynchronousCommandsAnswerBeforeHandleReturns) {
  registry.add({"get_answer", CommandMode::synchronous, [](CommandCall& call) -> CommandResult {
                  return json_text(nlohmann::ordered_json{{"z", call.payload.at("n")}, {"a", "é"}});
                }});
  auto [invoke, answer] = message("get_answer", {{"n", 42}});
  EXPECT_TRUE(registry.handle(std::move(invoke)));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  const Answer got = answer.get();
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.json, R"({"z":42,"a":"é"})");
  EXPECT_EQ(got.thread, std::this_thread::get_id());
}

TEST_F(CommandRegistryTest, AsynchronousCommandsRunOnThePoolWithoutHoldingTheCaller) {
  std::latch release(1);
  registry.add({"slow", CommandMode::asynchronous, [&release](CommandCall&) -> CommandResult {
                  release.wait();
                  return std::unexpected(json_string("it failed"));
                }});
  auto [invoke, answer] = message("slow");
  EXPECT_TRUE(registry.handle(std::move(invoke)));
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.count_down();
  const Answer got = answer.get();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.json, R"("it failed")");
  EXPECT_NE(got.thread, std::this_thread::get_id());
}

TEST_F(CommandRegistryTest, UnknownNamesAreNotHandledAndNamesMatchExactly) {
  registry.add(
      {"show_window", CommandMode::synchronous, [](CommandCall&) -> CommandResult { return JsonText{"null"}; }});
  for (std::string name : {"Show_Window", "show_window ", "show_windo", "showWindow", ""}) {
    auto [invoke, answer] = message(name);
    const ReplyHandle shell_copy = invoke.reply;  // the shell keeps one to answer with its refusal
    EXPECT_FALSE(registry.handle(std::move(invoke))) << name;
    EXPECT_FALSE(shell_copy.answered()) << name;
  }
}

TEST_F(CommandRegistryTest, ListsTheNamesBoundInOrder) {
  for (std::string name : {"stash", "get_tags", "show_window"}) {
    registry.add({name, CommandMode::synchronous, [](CommandCall&) -> CommandResult { return JsonText{"null"}; }});
  }
  EXPECT_EQ(registry.names(), (std::vector<std::string_view>{"get_tags", "show_window", "stash"}));
}

TEST_F(CommandRegistryTest, ChannelArgumentsOpenTheChannelTheyName) {
  const struct {
    nlohmann::json payload;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{"onProgress", "__CHANNEL__:12"}}, ""},
      {nlohmann::json::object(),
       "invalid args `onProgress` for command `stream`: command stream missing required key onProgress"},
      {{{"onProgress", 12}},
       "invalid args `onProgress` for command `stream`: invalid type: integer `12`, expected a string"},
      {{{"onProgress", "__CHANNEL__:"}},
       "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format"},
      {{{"onProgress", "__CHANNEL__:12a"}},
       "invalid channel value `__CHANNEL__:12a`, expected a string in the `__CHANNEL__:ID` format"},
      {{{"onProgress", "__CHANNEL__:-1"}},
       "invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` format"},
      {{{"onProgress", "CHANNEL:1"}},
       "invalid channel value `CHANNEL:1`, expected a string in the `__CHANNEL__:ID` format"},
  };
  registry.add({"stream", CommandMode::synchronous, [](CommandCall& call) -> CommandResult {
                  auto channel = channel_argument(call, "onProgress");
                  if (!channel) return std::unexpected(json_string(channel.error()));
                  channel->send({{"step", 1}});
                  channel->send({{"step", 2}});
                  channel->end();
                  return JsonText{"null"};
                }});
  for (const auto& c : cases) {
    frames.clear();
    auto [invoke, answer] = message("stream", c.payload);
    registry.handle(std::move(invoke));
    const Answer got = answer.get();
    if (c.error.empty()) {
      EXPECT_TRUE(got.ok);
      EXPECT_EQ(frames,
                (std::vector<std::string>{R"(12 {"index":0,"message":{"step":1}})",
                                          R"(12 {"index":1,"message":{"step":2}})", R"(12 {"index":2,"end":true})"}));
    } else {
      EXPECT_FALSE(got.ok) << c.payload;
      EXPECT_EQ(got.json, nlohmann::json(c.error).dump()) << c.payload;
      EXPECT_TRUE(frames.empty());
    }
  }
}

// Stand-ins for a record and a managed state of the commands, under the names the table gives them:
// the binding knows a type by that name alone.
struct RepoRequest {
  std::string repo_path;
};
constexpr auto json_description(std::type_identity<RepoRequest>) {
  using R = RepoRequest;
  return support::record<R>("RepoRequest", support::field("repoPath", &R::repo_path));
}

struct AppState {
  static constexpr std::string_view managed_name = "AppState";
};

// Typed bodies, bound to entries of the real table.
std::expected<std::string, std::string> repo_path_of(RepoRequest request, AppHandle&) { return request.repo_path; }

std::expected<std::nullptr_t, std::string> show(AppHandle&, std::string label, Managed<AppState>) {
  if (label.empty()) return std::unexpected(std::string("no label"));
  return nullptr;
}

TEST_F(CommandRegistryTest, BoundBodiesGetTypedArgumentsInDeclaredOrder) {
  state.manage(std::make_shared<AppState>());
  registry.add(bind_command("get_repo_status", repo_path_of));
  registry.add(bind_command("show_window", show));
  const struct {
    std::string command;
    nlohmann::json payload;
    bool ok;
    std::string json;
  } cases[] = {
      {"get_repo_status", {{"request", {{"repoPath", "/r"}}}}, true, R"("/r")"},
      {"get_repo_status", {{"request", {"/r"}}}, true, R"("/r")"},
      {"get_repo_status",
       {{"request", {{"repoPath", 5}}}},
       false,
       R"("invalid args `request` for command `get_repo_status`: invalid type: integer `5`, expected a string")"},
      {"show_window", {{"label", "main"}, {"state", "ignored"}}, true, "null"},
      {"show_window", {{"label", ""}}, false, R"("no label")"},
      {"show_window",
       {{"label", 1}},
       false,
       R"("invalid args `label` for command `show_window`: invalid type: integer `1`, expected a string")"},
  };
  for (const auto& c : cases) {
    auto [invoke, answer] = message(c.command, c.payload);
    ASSERT_TRUE(registry.handle(std::move(invoke)));
    const Answer got = answer.get();
    EXPECT_EQ(got.ok, c.ok) << c.payload;
    EXPECT_EQ(got.json, c.json) << c.payload;
  }
}

TEST_F(CommandRegistryTest, AMissingManagedObjectRefusesTheCall) {
  registry.add(bind_command("show_window", show));
  auto [invoke, answer] = message("show_window", {{"label", "main"}});
  registry.handle(std::move(invoke));
  const Answer got = answer.get();
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.json, R"("state not managed for field `state` on command `show_window`: AppState was not registered")");
}

TEST_F(CommandRegistryTest, OnlyASuccessfulCallOfAnAnnouncingCommandAnnouncesASettingsChange) {
  std::atomic<int> announced = 0;
  const auto succeed = [](CommandCall&) -> CommandResult { return JsonText{"null"}; };
  const auto fail = [](CommandCall&) -> CommandResult { return std::unexpected(json_string("no")); };
  // A body that announces itself, as the table lets save_ai_configuration do, even when it fails
  // after its change.
  const auto announce_then_fail = [](CommandCall& call) -> CommandResult {
    if (call.announce_settings) call.announce_settings();
    return std::unexpected(json_string("no"));
  };
  struct Case {
    std::string command;
    CommandMode mode;
    CommandBody body;
    int announcements;
  };
  // set_theme_mode has the registry announce, save_ai_configuration announces itself and
  // set_backend_mode does not announce.
  const std::vector<Case> cases = {
      {"set_theme_mode", CommandMode::synchronous, succeed, 1},
      {"set_theme_mode", CommandMode::synchronous, fail, 0},
      {"set_theme_mode", CommandMode::synchronous, announce_then_fail, 0},
      {"save_ai_configuration", CommandMode::asynchronous, succeed, 0},
      {"save_ai_configuration", CommandMode::asynchronous, announce_then_fail, 1},
      {"set_backend_mode", CommandMode::synchronous, succeed, 0},
      {"set_backend_mode", CommandMode::synchronous, announce_then_fail, 0},
  };
  for (const auto& c : cases) {
    announced = 0;
    CommandRegistry one{app, state, pool};
    one.set_settings_announcer([&announced] { ++announced; });
    one.add({c.command, c.mode, c.body});
    auto [invoke, answer] = message(c.command);
    one.handle(std::move(invoke));
    answer.get();
    EXPECT_EQ(announced, c.announcements) << c.command;
  }
}

TEST_F(CommandRegistryTest, ASynchronousAnnouncingCommandIsAnsweredAfterItsAnnouncementWhileOtherCallsGoOn) {
  std::latch release(1);
  std::atomic<bool> announced = false;
  registry.set_settings_announcer([&] {
    release.wait();
    announced = true;
  });
  std::thread::id body_thread;
  registry.add({"set_theme_mode", CommandMode::synchronous, [&](CommandCall&) -> CommandResult {
                  body_thread = std::this_thread::get_id();
                  return JsonText{"1"};
                }});
  registry.add({"get_settings", CommandMode::synchronous, [](CommandCall&) -> CommandResult { return JsonText{"2"}; }});

  auto [invoke, answer] = message("set_theme_mode");
  ASSERT_TRUE(registry.handle(std::move(invoke)));
  EXPECT_EQ(body_thread, std::this_thread::get_id());  // the body itself runs on the caller's thread
  auto [other, other_answer] = message("get_settings");
  ASSERT_TRUE(registry.handle(std::move(other)));
  ASSERT_EQ(other_answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  release.count_down();
  const Answer got = answer.get();
  EXPECT_TRUE(announced);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.json, "1");
}

TEST(CommandRegistryPool, ACallWhoseTaskIsDroppedIsStillAnswered) {
  NoWindows app;
  ManagedState state;
  std::promise<std::string> dropped;
  auto answer = dropped.get_future();
  std::latch started(1), release(1);
  {
    support::TaskPool pool(1);
    CommandRegistry registry(app, state, pool);
    registry.add({"slow", CommandMode::asynchronous, [&](CommandCall&) -> CommandResult {
                    started.count_down();
                    release.wait();
                    return JsonText{"1"};
                  }});
    registry.add({"queued", CommandMode::asynchronous, [](CommandCall&) -> CommandResult { return JsonText{"2"}; }});
    InvokeMessage first;
    first.command = "slow";
    first.reply = ReplyHandle([](bool, std::string) {});
    registry.handle(std::move(first));
    started.wait();
    InvokeMessage second;
    second.command = "queued";
    second.reply =
        ReplyHandle([&dropped](bool ok, std::string json) { dropped.set_value((ok ? "ok " : "error ") + json); });
    registry.handle(std::move(second));
    release.count_down();
    // The pool goes away with the second call still queued.
  }
  const std::string got = answer.get();
  EXPECT_TRUE(got == "ok 2" || std::regex_match(got, std::regex(R"(error "task [0-9]+ was cancelled")"))) << got;
}

TEST(CommandRegistryPool, CommandsOnTheBlockingPoolNeverHoldUpTheCommandPool) {
  NoWindows app;
  ManagedState state;
  support::TaskPool pool(1);
  support::TaskPool blocking(2);
  CommandRegistry registry(app, state, pool, blocking);
  std::latch waiting(2), release(1);
  const auto peer_wait = [&](CommandCall&) -> CommandResult {
    waiting.count_down();
    release.wait();
    return JsonText{"null"};
  };
  registry.add({"wait_on_peer", CommandMode::asynchronous, peer_wait, CommandWork::remote});
  registry.add(
      {"repository", CommandMode::asynchronous, [](CommandCall&) -> CommandResult { return JsonText{"\"status\""}; }});
  const auto send = [&registry](std::string command, std::function<void(bool, std::string)> answered) {
    InvokeMessage message;
    message.command = std::move(command);
    message.reply = ReplyHandle(std::move(answered));
    registry.handle(std::move(message));
  };
  std::atomic<int> peers_answered = 0;
  for (int i = 0; i < 2; ++i) send("wait_on_peer", [&peers_answered](bool, std::string) { ++peers_answered; });
  waiting.wait();  // both peer waits hold their threads

  std::promise<std::string> status;
  send("repository", [&status](bool, std::string json) { status.set_value(std::move(json)); });
  auto answer = status.get_future();
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "\"status\"");
  EXPECT_EQ(peers_answered, 0);
  release.count_down();
}

using LetGo = test::LatchRelease;

// However many AI connection tests hang on their peer, an avatar look-up, an update check and a
// theme change with its announcement to the other instances are all answered while every one of
// them is still held, and no more AI tests than their kind's share ever run at once. Each command
// waits where the table says.
TEST(CommandRegistryKinds, HangingAiTestsHoldUpNoOtherKindOfWait) {
  constexpr int ai_tests = 1500;
  const unsigned ai_cap = wait_kind_caps[static_cast<std::size_t>(WaitKind::ai)];
  NoWindows app;
  ManagedState state;
  std::latch release(1);
  std::mutex mutex;
  std::condition_variable changed;
  unsigned ai_running = 0, ai_most = 0;
  int ai_answered = 0;
  support::TaskPool pool(2, support::ThreadStart::at_once, support::ThreadRole::commands);
  support::TaskPool blocking(blocking_pool_threads, support::ThreadStart::on_demand, support::ThreadRole::blocking);
  CommandRegistry registry(app, state, pool, blocking);
  LetGo let_go{release};  // also when a check gives up early, before the pools join their threads
  const auto add = [&registry](std::string_view name, CommandBody body) {
    const CommandSpec* entry = find_command_spec(name);
    ASSERT_NE(entry, nullptr) << name;
    registry.add({std::string(name), entry->mode, std::move(body), entry->work});
  };
  add("test_ai_connection", [&](CommandCall&) -> CommandResult {
    {
      const std::lock_guard lock(mutex);
      ai_most = std::max(ai_most, ++ai_running);
      changed.notify_all();
    }
    release.wait();
    const std::lock_guard lock(mutex);
    --ai_running;
    return JsonText{"null"};
  });
  for (const auto name : {"fetch_avatar", "check_for_app_update", "set_theme_mode"}) {
    add(name, [](CommandCall&) -> CommandResult { return JsonText{"1"}; });
  }
  std::atomic<bool> announced = false;
  registry.set_settings_announcer([&announced] { announced = true; });

  const auto send = [&registry](std::string command, std::function<void(bool, std::string)> answered) {
    InvokeMessage message;
    message.command = std::move(command);
    message.payload_json = "{}";
    message.window_label = "main";
    message.reply = ReplyHandle(std::move(answered));
    registry.handle(std::move(message));
  };
  for (int i = 0; i < ai_tests; ++i) {
    send("test_ai_connection", [&](bool, std::string) {
      const std::lock_guard lock(mutex);
      ++ai_answered;
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return ai_running == ai_cap; }));
  }

  for (const auto name : {"fetch_avatar", "check_for_app_update", "set_theme_mode"}) {
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    send(name, [&answered](bool ok, std::string json) { answered.set_value((ok ? "ok " : "error ") + json); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << name;
    EXPECT_EQ(answer.get(), "ok 1") << name;
  }
  EXPECT_TRUE(announced);
  {
    const std::lock_guard lock(mutex);
    EXPECT_EQ(ai_answered, 0);  // every AI test was still held
  }

  let_go();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return ai_answered == ai_tests; }));
  EXPECT_EQ(ai_most, ai_cap);
}

// A synchronous command that starts a process leaves the caller (the main thread) at once, and the
// calls of one window still take effect in the order they were sent: the first one is held until
// every later one has been handed over, and none of them may overtake it meanwhile. Another window's
// calls do not wait behind that window's.
TEST(CommandRegistryLanes, SynchronousCallsOffTheMainThreadKeepEachWindowsOrder) {
  NoWindows app;
  ManagedState state;
  support::TaskPool pool(4);
  CommandRegistry registry(app, state, pool);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> effects;
  registry.add({"write", CommandMode::synchronous,
                [&](CommandCall& call) -> CommandResult {
                  const std::string what = call.payload.at("what").get<std::string>();
                  if (what == "main 0") released.wait_for(std::chrono::seconds(30));
                  const std::lock_guard lock(mutex);
                  effects.push_back(what);
                  return JsonText{"null"};
                },
                CommandWork::local});
  std::vector<std::future<std::thread::id>> answered;
  const auto send = [&](std::string window, std::string what) {
    auto promise = std::make_shared<std::promise<std::thread::id>>();
    answered.push_back(promise->get_future());
    InvokeMessage message;
    message.command = "write";
    message.payload_json = nlohmann::json{{"what", what}}.dump();
    message.window_label = std::move(window);
    message.reply = ReplyHandle([promise](bool, std::string) { promise->set_value(std::this_thread::get_id()); });
    registry.handle(std::move(message));
  };
  for (int i = 0; i < 20; ++i) send("main", "main " + std::to_string(i));
  send("settings", "settings 0");
  auto other_window = std::move(answered.back());
  answered.pop_back();
  // The settings window's call is answered while the main window's first call is still held.
  ASSERT_EQ(other_window.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(other_window.get(), std::this_thread::get_id());
  release.set_value();
  for (auto& answer : answered) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(answer.get(), std::this_thread::get_id());
  }
  std::vector<std::string> main_effects;
  std::ranges::copy_if(effects, std::back_inserter(main_effects),
                       [](const std::string& what) { return what.starts_with("main"); });
  std::vector<std::string> sent;
  for (int i = 0; i < 20; ++i) sent.push_back("main " + std::to_string(i));
  EXPECT_EQ(main_effects, sent);
  EXPECT_EQ(effects.front(), "settings 0");
}

// Off the main thread a synchronous call keeps the error texts it had there.
TEST(CommandRegistryLanes, SynchronousCallsOffTheMainThreadKeepTheirErrorTexts) {
  NoWindows app;
  ManagedState state;
  support::TaskPool pool(2);
  CommandRegistry registry(app, state, pool);
  registry.add({"throws", CommandMode::synchronous,
                [](CommandCall&) -> CommandResult { throw std::runtime_error("boom"); }, CommandWork::local});
  registry.add({"refuses", CommandMode::synchronous,
                [](CommandCall&) -> CommandResult { return std::unexpected(json_string("no such branch")); },
                CommandWork::remote});
  for (const auto& [command, text] :
       {std::pair{"throws", R"("Command throws failed: boom")"}, std::pair{"refuses", R"("no such branch")"}}) {
    std::promise<std::string> promise;
    InvokeMessage message;
    message.command = command;
    message.reply = ReplyHandle([&promise](bool ok, std::string json) { promise.set_value((ok ? "ok " : "") + json); });
    registry.handle(std::move(message));
    auto answer = promise.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.get(), text);
  }
}

TEST_F(CommandRegistryTest, ABodyThatThrowsFailsOnlyItsOwnCall) {
  registry.add({"throws_async", CommandMode::asynchronous, [](CommandCall& call) -> CommandResult {
                  if (call.payload.contains("text"))
                    throw std::runtime_error(call.payload.at("text").get<std::string>());
                  if (call.payload.contains("odd")) throw 5;
                  return JsonText{"1"};
                }});
  registry.add({"throws_sync", CommandMode::synchronous,
                [](CommandCall&) -> CommandResult { throw std::runtime_error("boom"); }});
  const struct {
    std::string command;
    nlohmann::json payload;
    std::string pattern;  // of the text the call is refused with
  } cases[] = {
      {"throws_async", {{"text", "plain"}}, R"(task [0-9]+ panicked with message "plain")"},
      {"throws_async",
       {{"text", "say \"hi\"\\\n\t\x01\x7f"}},
       R"(task [0-9]+ panicked with message "say \\"hi\\"\\\\\\n\\t\\u\{1\}\\u\{7f\}")"},
      {"throws_async", {{"odd", true}}, R"(task [0-9]+ panicked)"},
      {"throws_sync", nlohmann::json::object(), R"(Command throws_sync failed: boom)"},
  };
  std::set<std::string> task_numbers;
  for (const auto& c : cases) {
    auto [invoke, answer] = message(c.command, c.payload);
    registry.handle(std::move(invoke));
    const Answer got = answer.get();
    EXPECT_FALSE(got.ok);
    const std::string text = nlohmann::json::parse(got.json);
    EXPECT_TRUE(std::regex_match(text, std::regex(c.pattern))) << text;
    if (text.starts_with("task ")) task_numbers.insert(text.substr(0, text.find(" panicked")));
    auto [next, next_answer] = message("throws_async");
    registry.handle(std::move(next));
    EXPECT_EQ(next_answer.get().json, "1");
  }
  EXPECT_EQ(task_numbers.size(), 3u) << "each task has a number of its own";
}

// A page's text is outside input: nothing of it reaches a body unless it is one JSON value that
// holds no key twice and nests no deeper than the limit. A million brackets would exhaust the stack
// of a recursive copy of the document.
TEST_F(CommandRegistryTest, AMalformedPayloadIsRefusedBeforeTheBodyRuns) {
  std::atomic<int> runs = 0;
  const auto body = [&runs](CommandCall& call) -> CommandResult {
    ++runs;
    return JsonText{call.payload.dump()};
  };
  registry.add({"sync_echo", CommandMode::synchronous, body});
  registry.add({"async_echo", CommandMode::asynchronous, body});
  const std::string brackets = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  std::string objects;
  for (int level = 0; level < 100'000; ++level) objects += R"({"a":)";
  objects += "1" + std::string(100'000, '}');
  const std::string just_deep_enough = std::string(max_payload_depth, '[') + std::string(max_payload_depth, ']');
  const auto text_of = [](std::size_t bytes) { return std::string(bytes, 'x'); };
  const std::string longest_text = R"({"defaultCloneDir":")" + text_of(max_payload_text_bytes) + R"("})";
  const std::string too_long_text = R"({"defaultCloneDir":")" + text_of(max_payload_text_bytes + 1) + R"("})";
  const std::string too_long_key = "{\"" + text_of(max_payload_text_bytes + 1) + "\":1}";
  // Each text within its limit, the whole beyond its own.
  std::string too_long_payload = "[";
  for (std::size_t i = 0; i <= max_payload_bytes / max_payload_text_bytes; ++i) {
    too_long_payload += (i == 0 ? "\"" : ",\"") + text_of(max_payload_text_bytes - 8) + "\"";
  }
  too_long_payload += "]";
  const struct {
    std::string payload;
    std::string detail;  // of the refusal; empty: accepted
  } cases[] = {
      {R"({"request":{"repoPath":"/a","repoPath":"/b"}})", "duplicate field `repoPath`"},
      {R"({"label":"main","label":"main"})", "duplicate field `label`"},
      {R"({"list":[{"k":1},{"k":1,"k":1}]})", "duplicate field `k`"},
      {brackets, "nesting deeper than 64 levels"},
      {objects, "nesting deeper than 64 levels"},
      {R"({"request":)", "parse error"},
      {"", "parse error"},
      {R"({"a":1} {"b":2})", "parse error"},
      {just_deep_enough, ""},
      {too_long_text, "a text longer than 1048576 bytes"},
      {too_long_key, "a text longer than 1048576 bytes"},
      {too_long_payload, "longer than 32 MiB"},
      {longest_text, ""},
      {R"({"request":{"repoPath":"/a"},"other":{"repoPath":"/a"}})", ""},
      {"[1]", ""},
  };
  for (const std::string command : {"sync_echo", "async_echo"}) {
    for (const auto& c : cases) {
      runs = 0;
      auto [invoke, answer] = raw_message(command, c.payload);
      ASSERT_TRUE(registry.handle(std::move(invoke)));
      const Answer got = answer.get();
      const std::string shown = c.payload.substr(0, 60);
      if (c.detail.empty()) {
        EXPECT_TRUE(got.ok) << shown << ": " << got.json;
        EXPECT_EQ(runs, 1) << shown;
        continue;
      }
      EXPECT_FALSE(got.ok) << shown;
      EXPECT_EQ(runs, 0) << shown;
      const std::string text = nlohmann::json::parse(got.json);
      EXPECT_TRUE(text.starts_with("invalid payload for command `" + command + "`: ")) << text;
      EXPECT_NE(text.find(c.detail), std::string::npos) << shown << ": " << text;
    }
  }
  auto [invoke, answer] = message("async_echo", {{"n", 1}});
  registry.handle(std::move(invoke));
  EXPECT_EQ(answer.get().json, R"({"n":1})");
}

TEST(ReplyHandle, AnswersOnce) {
  std::vector<std::string> answers;
  ReplyHandle reply([&answers](bool ok, std::string json) { answers.push_back((ok ? "ok " : "error ") + json); });
  const ReplyHandle copy = reply;
  EXPECT_FALSE(reply.answered());
  copy.resolve(1);
  reply.reject("late");
  EXPECT_TRUE(reply.answered());
  EXPECT_EQ(answers, std::vector<std::string>{"ok 1"});
}

}  // namespace
}  // namespace pelmor
