#include "ipc/command_table.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "support/task_pool.h"
#include "support/thread_role.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace pelmor {
namespace {

TEST(CommandTable, IsSortedByNameWithEachNameOnce) {
  const auto table = command_table();
  const auto out_of_order =
      std::adjacent_find(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.name >= b.name; });
  EXPECT_EQ(out_of_order, table.end()) << out_of_order->name;
}

TEST(CommandTable, FindsNamesByExactBytes) {
  for (const auto& entry : command_table()) EXPECT_EQ(find_command_spec(entry.name), &entry) << entry.name;
  for (std::string_view name : {"Get_repo_status", "get_repo_status ", "get_repo_statu", "", "plugin:event|emit"}) {
    EXPECT_EQ(find_command_spec(name), nullptr) << name;
  }
}

TEST(CommandTable, ParametersFollowTheRegistryRules) {
  for (const auto& entry : command_table()) {
    std::set<std::string_view> keys;
    for (const auto& parameter : entry.parameters) {
      EXPECT_TRUE(keys.insert(parameter.key).second) << entry.name << " repeats " << parameter.key;
      switch (parameter.kind) {
        case ParameterKind::channel:
          EXPECT_TRUE(parameter.key == "onProgress" || parameter.key == "onEvent") << entry.name;
          EXPECT_FALSE(parameter.type.empty()) << entry.name << " does not say what its channel carries";
          break;
        case ParameterKind::app:
          EXPECT_EQ(parameter.key, "app") << entry.name;
          EXPECT_EQ(parameter.type, "") << entry.name;
          break;
        case ParameterKind::window:
          EXPECT_EQ(parameter.type, "") << entry.name;
          break;
        case ParameterKind::data:
        case ParameterKind::optional_data:
        case ParameterKind::state:
          EXPECT_FALSE(parameter.type.empty()) << entry.name << " " << parameter.key;
          break;
      }
    }
  }
}

TEST(CommandTable, FailureFormsAndAnnouncements) {
  using enum SettingsAnnouncement;
  const struct {
    std::string_view name;
    FailureForm failure;
    SettingsAnnouncement announcement;
  } cases[] = {
      {"get_repo_status", FailureForm::text, none},
      {"local_copy_repo", FailureForm::local_copy_error, none},
      {"start_commit_search", FailureForm::commit_search_failure, none},
      {"continue_commit_search", FailureForm::commit_search_failure, none},
      {"cancel_commit_search", FailureForm::text, none},
      {"save_ai_configuration", FailureForm::ai_error, body},
      {"generate_ai_commit_messages", FailureForm::ai_error, none},
      {"get_ai_usage_history", FailureForm::text, none},
      {"get_ai_conflict_eligibility", FailureForm::text, none},
      {"set_ai_privacy_settings", FailureForm::ai_error, none},
      {"set_theme_mode", FailureForm::text, registry},
      {"set_repo_open_behaviour", FailureForm::text, registry},
      {"set_enable_local_copy", FailureForm::text, registry},
      {"set_ui_text_scale", FailureForm::text, registry},
      {"set_row_striping", FailureForm::text, none},
  };
  for (const auto& c : cases) {
    const auto* entry = find_command_spec(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->failure, c.failure) << c.name;
    EXPECT_EQ(entry->announcement, c.announcement) << c.name;
  }
  // The record failures belong to the local copy and the commit search alone; four settings have
  // the registry announce their change, and the AI commands that change profiles, keys, consent or
  // accounts announce it themselves, at their own point, with their event to this instance.
  std::set<std::string_view> local_copy, commit_search, registry_announced, body_announced;
  for (const auto& entry : command_table()) {
    if (entry.failure == FailureForm::local_copy_error) local_copy.insert(entry.name);
    if (entry.failure == FailureForm::commit_search_failure) commit_search.insert(entry.name);
    if (entry.announcement == registry) registry_announced.insert(entry.name);
    if (entry.announcement == body) {
      body_announced.insert(entry.name);
      EXPECT_EQ(entry.failure, FailureForm::ai_error) << entry.name;
    }
  }
  EXPECT_EQ(local_copy, (std::set<std::string_view>{"local_copy_repo"}));
  EXPECT_EQ(commit_search, (std::set<std::string_view>{"continue_commit_search", "start_commit_search"}));
  EXPECT_EQ(registry_announced, (std::set<std::string_view>{"set_enable_local_copy", "set_repo_open_behaviour",
                                                            "set_theme_mode", "set_ui_text_scale"}));
  EXPECT_EQ(body_announced, (std::set<std::string_view>{
                                "acknowledge_chatgpt_plan", "clear_ai_api_key", "connect_chatgpt", "connect_openrouter",
                                "delete_ai_profile", "disconnect_chatgpt", "grant_ai_consent", "save_ai_configuration",
                                "set_ai_api_key", "test_ai_connection"}));
}

// Every command of the table, dispatched through the registry while this thread runs the main
// loop, runs where its work allows: nothing but memory work on the main thread, and nothing that
// waits on a peer or the user on the command pool, whose threads the repository reads need. What
// each body really does is held to its entry where it happens: test builds refuse a child started
// on the main thread and a network git run on the command pool.
TEST(CommandTable, EveryCommandRunsWhereItsWorkAllows) {
  struct Seen {
    bool main_loop_thread = false;
    support::ThreadRole role = support::ThreadRole::other;
  };
  class WindowlessApp final : public AppHandle {
   public:
    std::expected<void, std::string> show_window(std::string_view) override { return {}; }
    bool is_window_visible(std::string_view) const override { return false; }
    void emit_event(std::string_view, const nlohmann::ordered_json&, std::optional<std::string_view>) override {}
  } app;
  ManagedState state;
  support::TaskPool pool(2, support::ThreadStart::at_once, support::ThreadRole::commands);
  support::TaskPool blocking(4, support::ThreadStart::on_demand, support::ThreadRole::blocking);
  CommandRegistry registry(app, state, pool, blocking);
  std::mutex mutex;
  std::map<std::string, Seen, std::less<>> seen;
  for (const auto& entry : command_table()) {
    registry.add({std::string(entry.name), entry.mode,
                  [&mutex, &seen](CommandCall& call) -> CommandResult {
                    const std::lock_guard lock(mutex);
                    seen[std::string(call.command)] = {support::on_main_loop_thread(), support::current_thread_role()};
                    return JsonText{"null"};
                  },
                  entry.work});
  }
  GMainContext* main_context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(main_context));
  std::vector<std::future<bool>> answers;
  for (const auto& entry : command_table()) {
    auto answered = std::make_shared<std::promise<bool>>();
    answers.push_back(answered->get_future());
    InvokeMessage message;
    message.command = std::string(entry.name);
    message.payload_json = "{}";
    message.window_label = "main";
    message.reply = ReplyHandle([answered](bool ok, std::string) { answered->set_value(ok); });
    ASSERT_TRUE(registry.handle(std::move(message))) << entry.name;
  }
  g_main_context_release(main_context);
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
  }

  for (const auto& entry : command_table()) {
    const Seen where = seen.at(std::string(entry.name));
    switch (entry.work) {
      case CommandWork::memory:
        EXPECT_EQ(where.main_loop_thread, entry.mode == CommandMode::synchronous) << entry.name;
        break;
      case CommandWork::local:
        EXPECT_FALSE(where.main_loop_thread) << entry.name;
        EXPECT_EQ(where.role, support::ThreadRole::commands) << entry.name;
        break;
      case CommandWork::remote:
        EXPECT_FALSE(where.main_loop_thread) << entry.name;
        EXPECT_EQ(where.role, support::ThreadRole::blocking) << entry.name;
        break;
    }
  }
}

// A command that saves the settings writes config.toml, however long the user made it: none runs
// on the main thread, which every other command's answer waits for.
TEST(CommandTable, NoSettingsSaveRunsOnTheMainThread) {
  int saving = 0;
  for (const auto& entry : command_table()) {
    const bool reaches_settings = std::ranges::any_of(
        entry.parameters, [](const ParameterSpec& parameter) { return parameter.type == "AppState"; });
    if (!reaches_settings || !(entry.name.starts_with("set_") || entry.name == "clear_ai_usage_history")) continue;
    ++saving;
    EXPECT_NE(command_place(entry.mode, entry.work), CommandPlace::main_thread) << entry.name;
  }
  EXPECT_GE(saving, 34);
}

// Each remote command waits within the share of the blocking pool its kind names, and nothing else
// names one; the kinds the settings announcements and update checks use are theirs alone, so that
// a pile of AI runs or avatar look-ups never stands before them.
TEST(CommandTable, EveryRemoteCommandNamesItsKindOfWait) {
  for (const auto& entry : command_table()) {
    EXPECT_EQ(entry.work == CommandWork::remote, entry.wait != WaitKind::none) << entry.name;
    EXPECT_NE(entry.wait, WaitKind::announcement) << entry.name;
  }
  const std::map<std::string_view, WaitKind> expected{
      {"check_for_app_update", WaitKind::update},   {"download_and_install_app_update", WaitKind::update},
      {"fetch_avatar", WaitKind::avatar},           {"test_ai_connection", WaitKind::ai},
      {"generate_ai_commit_message", WaitKind::ai}, {"fetch_remote", WaitKind::git}};
  for (const auto& [name, wait] : expected) EXPECT_EQ(find_command_spec(name)->wait, wait) << name;
  for (const auto& entry : command_table()) {
    if (entry.wait == WaitKind::update) {
      EXPECT_TRUE(entry.name.ends_with("app_update")) << entry.name;
    }
    if (entry.wait == WaitKind::avatar) {
      EXPECT_EQ(entry.name, "fetch_avatar");
    }
  }
}
}  // namespace
}  // namespace pelmor
