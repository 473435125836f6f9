/*
 * Checks how the graphics mode is read from a folder that may hold config.toml, config.json, both
 * or neither. Each row of one table puts its files in place and compares the mode that is read,
 * lower-cased, or nullopt.
 */
#include "startup/stored_graphics_mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temporary_folder.h"

namespace pelmor::startup {
namespace {

namespace fs = std::filesystem;

class ConfigFiles : public ::testing::Test {
 protected:
  // The stream is a temporary object, so the file is flushed and closed before the method returns.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  void remove(const std::string& name) { fs::remove(folder_ / name); }

  test::TemporaryFolder temporary_folder_;
  const fs::path folder_ = temporary_folder_.path();
};

TEST_F(ConfigFiles, TheTomlFileWinsWheneverItExists) {
  // A TOML file that lacks the key or cannot be parsed still hides the JSON file beside it, so the
  // second and third rows give nullopt and not "native". Lowering touches ASCII letters only:
  // "ÄUTO" gives "Äuto".
  const struct {
    std::optional<std::string> toml;
    std::optional<std::string> json;
    std::optional<std::string> expected;
  } cases[] = {
      {"linuxGraphicsMode = \"Safe\"\n", R"({"linuxGraphicsMode":"Native"})", "safe"},
      {"themeMode = \"Dark\"\n", R"({"linuxGraphicsMode":"Native"})", std::nullopt},
      {"linuxGraphicsMode = [\n", R"({"linuxGraphicsMode":"Native"})", std::nullopt},
      {"linuxGraphicsMode = 3\n", std::nullopt, std::nullopt},
      {"[section]\nlinuxGraphicsMode = \"Safe\"\n", std::nullopt, std::nullopt},
      {"linuxGraphicsMode = \"ÄUTO\"\n", std::nullopt, "Äuto"},
      {std::nullopt, R"({"linuxGraphicsMode":"Native","other":1})", "native"},
      {std::nullopt, R"({"linuxGraphicsMode":true})", std::nullopt},
      {std::nullopt, R"(["Native"])", std::nullopt},
      {std::nullopt, R"({"linuxGraphicsMode":"Native")", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A config.toml left by the row before would hide this row's JSON. Removing a file that is not
    // there is no error.
    remove("config.toml");
    remove("config.json");
    if (c.toml) write("config.toml", *c.toml);
    if (c.json) write("config.json", *c.json);
    EXPECT_EQ(stored_graphics_mode(folder_), c.expected)
        << c.toml.value_or("(no toml)") << c.json.value_or("(no json)");
  }
}

}  // namespace
}  // namespace pelmor::startup
