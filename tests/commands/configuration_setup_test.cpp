#include "commands/configuration_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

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
  std::optional<std::string> config_at_that_time = "not called";
  load_configuration_folder(state, folder.path(), [&](std::filesystem::path given) {
    account_folder = given;
    config_at_that_time = state.git->get_config_file_path();
    return nullptr;
  });
  EXPECT_EQ(account_folder, folder.path() / "ai-chatgpt");
  EXPECT_EQ(config_at_that_time, std::nullopt);
  ASSERT_NE(state.ai->runtime, nullptr);
  EXPECT_EQ(state.ai->runtime->structured_output_modes(), (std::map<std::string, std::string>{{"k1", "jsonObject"}}));
}

}  // namespace
}  // namespace pelmor::commands
