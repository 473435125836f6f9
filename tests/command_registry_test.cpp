#include "command_registry.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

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
  std::pair<InvokeMessage, std::future<Answer>> message(std::string command, nlohmann::json payload = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    InvokeMessage invoke;
    invoke.command = std::move(command);
    invoke.payload = std::move(payload);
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
  support::TaskPool pool{2};
  CommandRegistry registry{app, pool};
  std::vector<std::string> frames;
};

TEST_F(CommandRegistryTest, SynchronousCommandsAnswerBeforeHandleReturns) {
  registry.add({"get_answer", CommandMode::synchronous, [](CommandCall& call) -> CommandResult {
                  return nlohmann::ordered_json{{"z", call.payload.at("n")}, {"a", "é"}};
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
                  return std::unexpected(nlohmann::ordered_json("it failed"));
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
  registry.add({"show_window", CommandMode::synchronous, [](CommandCall&) -> CommandResult { return nullptr; }});
  for (std::string name : {"Show_Window", "show_window ", "show_windo", "showWindow", ""}) {
    auto [invoke, answer] = message(name);
    EXPECT_FALSE(registry.handle(std::move(invoke))) << name;
    // Consumed without an answer: the shell answers with its own refusal.
    EXPECT_THROW(answer.get(), std::future_error) << name;
  }
}

TEST_F(CommandRegistryTest, ChannelArgumentsOpenTheChannelTheyName) {
  const struct {
    nlohmann::json payload;
    std::string error;  // empty: accepted
  } cases[] = {
      {{{"onProgress", "__CHANNEL__:12"}}, ""},
      {nlohmann::json::object(), "invalid args `onProgress` for command `stream`: command stream missing required key onProgress"},
      {{{"onProgress", 12}}, "invalid args `onProgress` for command `stream`: expected a string"},
      {{{"onProgress", "__CHANNEL__:"}}, "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format"},
      {{{"onProgress", "__CHANNEL__:12a"}}, "invalid channel value `__CHANNEL__:12a`, expected a string in the `__CHANNEL__:ID` format"},
      {{{"onProgress", "__CHANNEL__:-1"}}, "invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` format"},
      {{{"onProgress", "CHANNEL:1"}}, "invalid channel value `CHANNEL:1`, expected a string in the `__CHANNEL__:ID` format"},
  };
  registry.add({"stream", CommandMode::synchronous, [](CommandCall& call) -> CommandResult {
                  auto channel = channel_argument(call, "stream", "onProgress");
                  if (!channel) return std::unexpected(channel.error());
                  channel->send({{"step", 1}});
                  channel->send({{"step", 2}});
                  channel->end();
                  return nullptr;
                }});
  for (const auto& c : cases) {
    frames.clear();
    auto [invoke, answer] = message("stream", c.payload);
    registry.handle(std::move(invoke));
    const Answer got = answer.get();
    if (c.error.empty()) {
      EXPECT_TRUE(got.ok);
      EXPECT_EQ(frames, (std::vector<std::string>{R"(12 {"index":0,"message":{"step":1}})",
                                                  R"(12 {"index":1,"message":{"step":2}})",
                                                  R"(12 {"index":2,"end":true})"}));
    } else {
      EXPECT_FALSE(got.ok) << c.payload;
      EXPECT_EQ(got.json, nlohmann::json(c.error).dump()) << c.payload;
      EXPECT_TRUE(frames.empty());
    }
  }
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
