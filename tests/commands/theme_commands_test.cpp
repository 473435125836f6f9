#include "commands/theme_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Windows that take a background colour, except those told to refuse it, and the configuration
// folder of the fixture.
class ColouredWindows final : public AppHandle {
 public:
  explicit ColouredWindows(fs::path config) : config_(std::move(config)) {}

  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  bool is_window_visible(std::string_view) const override { return true; }
  void emit_event(std::string_view, const nlohmann::ordered_json&, std::optional<std::string_view>) override {}
  bool window_exists(std::string_view label) const override { return open.contains(std::string(label)); }
  std::expected<void, std::string> set_window_background(std::string_view label, window::WindowColour colour) override {
    // A closed window refuses just like one listed in refusing, and a refused colour is not
    // recorded, so coloured holds successes only.
    if (!open.contains(std::string(label)) || refusing.contains(std::string(label))) {
      return std::unexpected(std::string("refused"));
    }
    coloured.emplace_back(label, colour);
    return {};
  }
  std::optional<fs::path> config_folder() const override { return config_; }
  void set_toolkit_prefers_dark(std::optional<bool> prefers_dark) override { toolkit_requests.push_back(prefers_dark); }

  std::set<std::string> open{"main"};
  std::vector<std::optional<bool>> toolkit_requests;
  std::set<std::string> refusing;
  std::vector<std::pair<std::string, window::WindowColour>> coloured;

 private:
  fs::path config_;
};

class ThemeCommands : public ::testing::Test {
 protected:
  ThemeCommands() {
    register_theme_commands(registry);
    // The announcer only counts, which lets a test tell one announcement from none or several.
    registry.set_settings_announcer([this] { ++announcements; });
    state.manage(app_state);
    app_state->settings()->initialise_config(fixture.root() / "config" / "config.toml");
  }

  test::Answer call(std::string command, const json& payload) {
    std::promise<test::Answer> promise;
    InvokeMessage invoke;
    invoke.command = std::move(command);
    invoke.payload_json = payload.dump();
    // The reply holds a reference to the local promise; that is sound because this call does not
    // return before the promise is set.
    invoke.reply = ReplyHandle([&promise](bool ok, std::string text) { promise.set_value({ok, std::move(text), {}}); });
    EXPECT_TRUE(registry.handle(std::move(invoke)));
    return promise.get_future().get();
  }

  // Gives the theme file a background base colour of its own.
  void set_base_colour(const std::string& file, const std::string& colour) {
    const fs::path path = fixture.root() / "config" / "themes" / file;
    // The whole text is read before the stream is opened, because opening it empties the file.
    const std::string text = test::read_file_text(path);
    ASSERT_FALSE(text.empty()) << path;
    // The first group keeps the [background] header and the start of its base line, and only the
    // quoted colour after it is replaced. Base keys under other headers stay as they are, because
    // the header must come directly before the line.
    std::ofstream(path) << std::regex_replace(text, std::regex(R"re((\[background\]\nbase = )"#[0-9a-fA-F]{6}")re"),
                                              "$1\"" + colour + "\"", std::regex_constants::format_first_only);
  }

  // The registry is built from the app, the state and the pool, so they are declared before it and
  // destroyed after it.
  test::GitFixture fixture;
  ColouredWindows app{fixture.root() / "config"};
  ManagedState state;
  std::shared_ptr<AppState> app_state = std::make_shared<AppState>();
  support::TaskPool pool{1};
  CommandRegistry registry{app, state, pool};
  int announcements = 0;
};

TEST_F(ThemeCommands, TheBundleIsReadFromTheFilesEachTime) {
  const auto first = call("get_theme_bundle", json::object());
  ASSERT_TRUE(first.ok);
  const auto bundle = json::parse(first.json);
  EXPECT_EQ(bundle.at("light").at("mode"), "light");
  EXPECT_EQ(bundle.at("dark").at("mode"), "dark");
  // The raw text is checked as well because parsing into json sorts the keys and would hide their
  // order.
  EXPECT_TRUE(first.json.starts_with(R"({"light":{"name":)")) << first.json.substr(0, 40);

  set_base_colour("dark.toml", "#123456");
  EXPECT_EQ(json::parse(call("get_theme_bundle", json::object()).json).at("dark").at("background").at("base"),
            "#123456");

  fs::remove(fixture.root() / "config" / "themes" / "dark.toml");
  // A deleted theme file is written again with its first content, so the reply equals the one from
  // before the edit.
  EXPECT_EQ(call("get_theme_bundle", json::object()).json, first.json);
  EXPECT_TRUE(fs::exists(fixture.root() / "config" / "themes" / "dark.toml"));
}

TEST_F(ThemeCommands, SettingTheModeStoresItColoursEveryOpenWindowAndAnnouncesIt) {
  ASSERT_TRUE(call("get_theme_bundle", json::object()).ok);  // writes the theme files
  set_base_colour("dark.toml", "#112233");
  set_base_colour("light.toml", "#445566");
  app.open = {"main", "settings", "attributions"};
  // The settings window is open but refuses its colour. The command must still succeed and colour
  // the others, so a single window cannot block the change.
  app.refusing = {"settings"};
  const window::WindowColour dark{0x11, 0x22, 0x33, 255};
  const window::WindowColour light{0x44, 0x55, 0x66, 255};

  // The native widgets follow too: light or dark as chosen, the desktop's own for "System".
  const struct {
    std::string mode;
    window::WindowColour colour;
    std::optional<bool> toolkit_dark;
  } cases[] = {
      {"System", dark, std::nullopt}, {"Light", light, false}, {"Dark", dark, true}};  // no main window theme: dark
  for (const auto& c : cases) {
    // The records are cleared each round, so the checks below see the effects of this one call
    // only.
    app.coloured.clear();
    app.toolkit_requests.clear();
    announcements = 0;
    const auto answer = call("set_theme_mode", {{"themeMode", c.mode}});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(json::parse(answer.json).at("themeMode"), c.mode);
    std::set<std::string> labels;
    for (const auto& [label, colour] : app.coloured) {
      labels.insert(label);
      EXPECT_EQ(colour, c.colour) << c.mode << " " << label;
    }
    EXPECT_EQ(labels, (std::set<std::string>{"main", "attributions"})) << c.mode;
    EXPECT_EQ(app.toolkit_requests, (std::vector<std::optional<bool>>{c.toolkit_dark})) << c.mode;
    EXPECT_EQ(announcements, 1);
  }
  // A second store reads the same file as a restart would, so the mode must have reached the disk
  // and not just memory. The last case was Dark.
  settings::SettingsStore restarted;
  restarted.initialise_config(fixture.root() / "config" / "config.toml");
  EXPECT_EQ(restarted.get_settings().theme_mode, settings::ThemeMode::dark);
}

TEST_F(ThemeCommands, AnUnknownModeChangesNothing) {
  // The mode starts as Light, so a lower-case "dark" taken by mistake would be seen in the
  // settings. Mode names are matched with their capital letter.
  ASSERT_TRUE(call("set_theme_mode", {{"themeMode", "Light"}}).ok);
  app.coloured.clear();
  app.toolkit_requests.clear();
  announcements = 0;
  for (const json& value : {json("dark"), json(1), json(nullptr)}) {
    const auto answer = call("set_theme_mode", {{"themeMode", value}});
    EXPECT_FALSE(answer.ok);
    // The text begins with a quote because the error itself is sent as a JSON string.
    EXPECT_TRUE(answer.json.starts_with("\"invalid args `themeMode` for command `set_theme_mode`: ")) << answer.json;
  }
  EXPECT_EQ(app_state->settings()->get_settings().theme_mode, settings::ThemeMode::light);
  EXPECT_TRUE(app.coloured.empty());
  EXPECT_TRUE(app.toolkit_requests.empty());
  EXPECT_EQ(announcements, 0);
}

}  // namespace
}  // namespace pelmor::commands
