/*
 * Follows the store through the life of its file: before a path is known, when the file does not
 * exist yet, when a reload fails, and when one value is wrong. The store here has no Git callback,
 * so only memory and file are involved. Each test writes a text, calls initialise_config to load
 * it, and then compares get_settings with what is on disk.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "git_fixture.h"
#include "settings/settings.h"

namespace pelmor::settings {
namespace {

namespace fs = std::filesystem;

// Unlike a fixture that loads at once, this one leaves initialise_config to the tests, so the
// state before a path is known can be checked.
class SettingsStoreFile : public ::testing::Test {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // Makes the folder first, since a stream does not create one, and closes the file before the
  // store reads it.
  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path config() const { return fixture_.root() / "config" / "config.toml"; }

  test::GitFixture fixture_;
  SettingsStore store_;
};

TEST_F(SettingsStoreFile, BeforeTheFileIsKnownSettingsAreTheDefaultsAndNothingIsSaved) {
  EXPECT_EQ(store_.get_settings(), Settings{});
  EXPECT_EQ(store_.persist_settings(), std::unexpected(std::string("Config path is not initialised")));
  EXPECT_EQ(store_.get_config_file_path(), std::nullopt);
  EXPECT_EQ(store_.get_config_folder_path(), std::nullopt);

  EXPECT_EQ(store_.set_confirm_revert(false), std::unexpected(std::string("Config path is not initialised")));
  // With no path at all the setter reports an error but the change still holds in memory.
  EXPECT_FALSE(store_.get_settings().confirm_revert);
  EXPECT_FALSE(fs::exists(config()));
}

TEST_F(SettingsStoreFile, AMissingFileIsCreatedAndItsPathsAreReported) {
  store_.initialise_config(config());
  EXPECT_TRUE(fs::exists(config()));
  EXPECT_EQ(store_.get_settings(), Settings{});
  EXPECT_EQ(store_.get_config_file_path(), config().string());
  EXPECT_EQ(store_.get_config_folder_path(), config().parent_path().string());
  EXPECT_TRUE(store_.persist_settings());
}

// The value false differs from the default true, so finding it after the broken reload proves that
// the settings were kept and not reset. The third text shows that a readable file is taken in
// again.
TEST_F(SettingsStoreFile, AReloadThatCannotReadTheFileKeepsTheSettingsInMemory) {
  write(config(), "confirmRevert = false\n");
  store_.initialise_config(config());
  ASSERT_FALSE(store_.get_settings().confirm_revert);

  write(config(), "confirmRevert = [\n");
  store_.initialise_config(config());
  EXPECT_FALSE(store_.get_settings().confirm_revert);

  write(config(), "confirmRevert = true\n");
  store_.initialise_config(config());
  EXPECT_TRUE(store_.get_settings().confirm_revert);
}

TEST_F(SettingsStoreFile, AFileWithAWrongValueKeepsTheUsersOtherValuesWhenSaved) {
  write(config(), "themeMode = 'Dark'\nleftPaneWidth = 'wide'\n");
  store_.initialise_config(config());
  // One wrong value fails the whole read, so even the valid theme is not applied.
  ASSERT_EQ(store_.get_settings(), Settings{});

  store_.set_confirm_revert(false);
  const std::string text = read(config());
  EXPECT_NE(text.find("themeMode = 'Dark'"), std::string::npos) << text;
  EXPECT_NE(text.find("leftPaneWidth = 'wide'"), std::string::npos) << text;
  EXPECT_NE(text.find("confirmRevert = false"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmor::settings
