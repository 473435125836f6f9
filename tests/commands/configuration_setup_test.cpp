/*
 * Checks how a configuration folder is loaded into the application state, and above all in which
 * order. The loader takes a factory for the account store, and the tests pass their own to see
 * when it is called and with which path. They then look at the AI runtime in the state, which is
 * where the stored modes and the account service end up.
 */
#include "commands/configuration_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "ai/chatgpt/chatgpt_accounts.h"
#include "git/service/git_service.h"
#include "temporary_folder.h"

namespace pelmor::commands {
namespace {

TEST(ConfigurationSetup, OpensTheAccountStoreBeforeTheSettingsAndLoadsTheStoredModesAfter) {
  const test::TemporaryFolder folder;
  std::ofstream(folder.path() / "config.toml") << "[extensions.ai.structuredOutputModes]\n"
                                                  "k1 = \"jsonObject\"\n"
                                                  "k2 = \"JSONOBJECT\"\n";
  AppState state;
  std::optional<std::filesystem::path> account_folder;
  // The starting text differs from every result the test accepts, so a factory that was never
  // called can't pass for one that saw no path.
  std::optional<std::string> config_at_that_time = "not called";
  load_configuration_folder(state, folder.path(), [&](std::filesystem::path given) {
    account_folder = given;
    // Reads the settings from inside the factory. Having no path at that moment proves that the
    // store is opened before the settings are tied to the folder.
    config_at_that_time = state.settings()->get_config_file_path();
    return nullptr;
  });
  EXPECT_EQ(account_folder, folder.path() / "ai-chatgpt");
  EXPECT_EQ(config_at_that_time, std::nullopt);
  ASSERT_NE(state.ai->runtime, nullptr);
  // Only `k1` is kept: `JSONOBJECT` differs in letter case from the known mode and is dropped
  // without failing the load.
  EXPECT_EQ(state.ai->runtime->structured_output_modes(), (std::map<std::string, std::string>{{"k1", "jsonObject"}}));
}

TEST(ConfigurationSetup, TheProgramsFactoryPutsTheAccountServiceOverTheStoreOnlyBesideARuntime) {
  const test::TemporaryFolder folder;
  AppState state;
  load_configuration_folder(state, folder.path(), ai::chatgpt::make_chatgpt_accounts);
  ASSERT_NE(state.ai->runtime, nullptr);
  const auto accounts = state.ai->runtime->chatgpt_accounts();
  ASSERT_NE(accounts, nullptr);
  // Made without touching the store; its first step creates the store where it belongs.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "ai-chatgpt"));
  // The first question to the service creates the folder and its lock file, and a new store has no
  // accounts.
  EXPECT_EQ(accounts->accounts(), std::vector<ai::chatgpt::ChatGptAccountView>{});
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "ai-chatgpt" / "chatgpt.lock"));

  AppState without_runtime;
  // The runtime factory returns an error, which leaves the state without a runtime. The account
  // factory must then not be called at all.
  without_runtime.ai = std::make_shared<ai::AiExtensionState>(
      ai::AiExtensionOptions{.runtime_factory = [] { return std::unexpected(ai::ai_error(ai::error_code::network)); }});
  bool made = false;
  load_configuration_folder(without_runtime, folder.path(), [&](std::filesystem::path given) {
    made = true;
    return ai::chatgpt::make_chatgpt_accounts(std::move(given));
  });
  EXPECT_FALSE(made);
  EXPECT_EQ(without_runtime.ai->runtime, nullptr);
}

}  // namespace
}  // namespace pelmor::commands
