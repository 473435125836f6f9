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
  const struct {
    std::string_view name;
    FailureForm failure;
    bool announces;
  } cases[] = {
      {"get_repo_status", FailureForm::text, false},
      {"local_copy_repo", FailureForm::local_copy_error, false},
      {"start_commit_search", FailureForm::commit_search_failure, false},
      {"continue_commit_search", FailureForm::commit_search_failure, false},
      {"cancel_commit_search", FailureForm::text, false},
      {"save_ai_configuration", FailureForm::ai_error, true},
      {"generate_ai_commit_messages", FailureForm::ai_error, false},
      {"get_ai_usage_history", FailureForm::text, false},
      {"get_ai_conflict_eligibility", FailureForm::text, false},
      {"set_theme_mode", FailureForm::text, true},
      {"set_repo_open_behaviour", FailureForm::text, true},
      {"set_enable_local_copy", FailureForm::text, true},
      {"set_ui_text_scale", FailureForm::text, true},
      {"set_row_striping", FailureForm::text, false},
  };
  for (const auto& c : cases) {
    const auto* entry = find_command_spec(c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->failure, c.failure) << c.name;
    EXPECT_EQ(entry->announces_settings, c.announces) << c.name;
  }
  // The record failures belong to the local copy and the commit search alone; besides the AI
  // commands, only these four settings announce their change.
  std::set<std::string_view> local_copy, commit_search, announcing_with_text;
  for (const auto& entry : command_table()) {
    if (entry.failure == FailureForm::local_copy_error) local_copy.insert(entry.name);
    if (entry.failure == FailureForm::commit_search_failure) commit_search.insert(entry.name);
    if (entry.announces_settings && entry.failure == FailureForm::text) announcing_with_text.insert(entry.name);
    if (entry.announces_settings) {
      EXPECT_TRUE(entry.failure == FailureForm::text || entry.failure == FailureForm::ai_error) << entry.name;
    }
  }
  EXPECT_EQ(local_copy, (std::set<std::string_view>{"local_copy_repo"}));
  EXPECT_EQ(commit_search, (std::set<std::string_view>{"continue_commit_search", "start_commit_search"}));
  EXPECT_EQ(announcing_with_text, (std::set<std::string_view>{"set_enable_local_copy", "set_repo_open_behaviour",
                                                              "set_theme_mode", "set_ui_text_scale"}));
}

}  // namespace
}  // namespace pelmor
