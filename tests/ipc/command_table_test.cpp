#include "ipc/command_table.h"

#include <gtest/gtest.h>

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

// A command that waits on a remote peer runs where it cannot take a thread from the repository
// commands: a peer that never answers would otherwise hold every thread of the command pool.
TEST(CommandTable, CommandsThatWaitOnRemotePeersRunOnTheBlockingPool) {
  std::set<std::string_view> blocking;
  for (const auto& entry : command_table()) {
    if (entry.pool != CommandPool::blocking) continue;
    blocking.insert(entry.name);
    EXPECT_EQ(entry.mode, CommandMode::asynchronous) << entry.name;
  }
  EXPECT_EQ(blocking, (std::set<std::string_view>{
                          "check_for_app_update", "connect_chatgpt", "connect_openrouter", "disconnect_chatgpt",
                          "discover_ai_model_details_draft", "discover_ai_models", "discover_ai_models_draft",
                          "download_and_install_app_update", "fetch_avatar", "generate_ai_commit_message",
                          "generate_ai_commit_messages", "generate_ai_writing", "regenerate_ai_conflict_regions",
                          "resolve_conflict_with_ai", "test_ai_connection", "test_ai_connection_draft"}));
}

}  // namespace
}  // namespace pelmor
