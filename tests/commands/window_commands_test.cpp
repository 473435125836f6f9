/*
 * Checks which window calls are made when windows are opened, shown or handed clone options, in
 * what order, and which requests are refused before a window is touched. A recording handle stands
 * in for the shell: it holds the set of open labels, answers from flags that a test sets
 * beforehand, and logs the calls that act on windows as strings. The fixture joins that handle to
 * real settings in a temporary folder and to the slot where clone options wait. Tests arrange
 * labels and flags first, run a command, then compare the log, the created options or the waiting
 * clone options.
 */
#include "commands/window_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;

// The windows and the other instances as the commands see them, with every call written down.
// The real shell is driven end to end; this one stands in where a failure or a second instance
// cannot be brought about there.
class RecordingApp final : public AppHandle {
 public:
  explicit RecordingApp(fs::path config) : config_(std::move(config)) {}

  std::set<std::string> open;
  // Shared answer of both calls that ask another instance, so a test cannot make one succeed and
  // the other fail.
  bool other_instance_has_window = false;
  // While set, a creation is still logged but returns this text, leaving `open` and `created` as
  // they were.
  std::optional<std::string> create_failure;
  std::vector<std::string> calls;
  // Options of the latest window that was made; a failed attempt does not fill it.
  std::optional<SubWindowOptions> created;

  std::expected<void, std::string> show_window(std::string_view label) override { return record("show", label); }
  bool is_window_visible(std::string_view) const override { return false; }
  void emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                  std::optional<std::string_view>) override {
    calls.push_back("emit " + std::string(event) + " " + payload.dump());
  }
  // Plain queries such as this one are not logged, so the expected lists hold only calls that act
  // on something.
  bool window_exists(std::string_view label) const override { return open.contains(std::string(label)); }
  std::expected<void, std::string> create_sub_window(const SubWindowOptions& options) override {
    calls.push_back("create " + options.label);
    if (create_failure) return std::unexpected(*create_failure);
    created = options;
    open.insert(options.label);
    return {};
  }
  std::expected<void, std::string> set_window_background(std::string_view label, window::WindowColour) override {
    return record("background", label);
  }
  std::expected<void, std::string> present_window(std::string_view label) override { return record("present", label); }
  std::expected<void, std::string> focus_window(std::string_view label) override { return record("focus", label); }
  void configure_window_text_input(std::string_view label) override { (void)record("text input", label); }
  std::optional<std::filesystem::path> config_folder() const override { return config_; }
  // Logged before the answer is given, so the entry appears even when the other instance has no
  // such window.
  bool focus_window_in_other_instance(std::string_view label) override {
    calls.push_back("other instance focus " + std::string(label));
    return other_instance_has_window;
  }
  bool open_clone_window_in_other_instance(const git::CloneWindowStartupOptions&) override {
    calls.push_back("other instance clone options");
    return other_instance_has_window;
  }
  void register_sub_window(std::string_view label) override { (void)record("register", label); }

 private:
  // Writes the call down before looking the label up, so a call on a window that is not open still
  // shows in the log as well as failing.
  std::expected<void, std::string> record(std::string_view what, std::string_view label) {
    calls.push_back(std::string(what) + " " + std::string(label));
    if (!open.contains(std::string(label))) return std::unexpected("window `" + std::string(label) + "` not found");
    return {};
  }

  fs::path config_;
};

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/pelmor-window-commands-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    config_ = pattern;
    app_ = std::make_unique<RecordingApp>(config_);
    state_.settings()->initialise_config(config_ / "config.toml");
  }
  void TearDown() override { fs::remove_all(config_); }

  settings::SettingsStore& settings() { return *state_.settings(); }

  // Edits the settings file behind the store's back. The file must already hold a `uiTextScale = `
  // entry, and the store sees the new value only after `initialise_config` is run again.
  void write_text_scale(double scale) {
    const fs::path path = config_ / "config.toml";
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::string content = text.str();
    const auto at = content.find("uiTextScale = ");
    ASSERT_NE(at, std::string::npos);
    std::ostringstream line;
    line << "uiTextScale = " << scale;
    // Replaces from the key up to the line's end. On a last line without a newline the count is
    // huge, and `replace` cuts it off at the end of the text.
    content.replace(at, content.find('\n', at) - at, line.str());
    std::ofstream(path) << content;
  }

  std::expected<std::nullptr_t, std::string> open(std::string label, std::string path = "settings.html",
                                                  bool show_immediately = false) {
    return open_sub_window(*app_, std::move(label), "Title", std::move(path), 650, 640, false, show_immediately,
                           {state_});
  }

  std::expected<std::nullptr_t, std::string> open_clone(git::CloneWindowStartupOptions options) {
    return open_clone_window(std::move(options), *app_, {state_}, {pending_});
  }

  fs::path config_;
  std::unique_ptr<RecordingApp> app_;
  AppState state_;
  cli::PendingCloneWindowOptions pending_;
};

using Calls = std::vector<std::string>;

// The label is in `open` from the start, so neither the other instance nor a creation may appear
// in the log. The window gets its background before it is shown and focus comes last.
TEST_F(WindowCommands, AnOpenWindowIsRaisedWithItsThemeAndTextInputInsteadOfMadeAgain) {
  app_->open.insert("settings");
  ASSERT_TRUE(open("settings"));
  EXPECT_EQ(app_->calls, (Calls{"background settings", "text input settings", "show settings", "focus settings"}));
}

// Success here means the other instance took over: nothing is created or registered in this one,
// and the log ends after the question.
TEST_F(WindowCommands, AnotherInstanceThatHasTheWindowBringsItForward) {
  app_->other_instance_has_window = true;
  ASSERT_TRUE(open("settings"));
  EXPECT_EQ(app_->calls, (Calls{"other instance focus settings"}));
}

TEST_F(WindowCommands, ANewWindowIsThemedForTheStoredSettingsAndRegisteredOnceMade) {
  const struct {
    settings::ThemeMode mode;
    double scale;
    std::string scale_text;
  } cases[] = {
      {settings::ThemeMode::light, 1.1, "\"1.1\""},
      {settings::ThemeMode::dark, 1.15, "\"1\""},
      {settings::ThemeMode::system, 0.9, "\"0.9\""},
  };
  for (const auto& c : cases) {
    // A fresh handle for each case: with the old one, `about` would still be open and the second
    // pass would raise it instead of creating it.
    app_ = std::make_unique<RecordingApp>(config_);
    settings().set_theme_mode(c.mode);
    // As written by hand in the file: the setter would snap it to an offered scale.
    write_text_scale(c.scale);
    // Reads the edited file back in. The 1.1 and 0.9 cases reach the page unchanged, while 1.15
    // arrives as 1.
    settings().initialise_config(config_ / "config.toml");
    ASSERT_TRUE(open("about", "about.html"));
    EXPECT_EQ(app_->calls, (Calls{"other instance focus about", "create about", "register about"}));
    ASSERT_TRUE(app_->created);
    EXPECT_EQ(app_->created->page, "about.html");
    EXPECT_EQ(app_->created->width, 650);
    EXPECT_FALSE(app_->created->links_open_externally);
    // Whatever the stored mode, the page gets both themes' declarations, each in the branch of its
    // theme, since the mode the pages stored decides which one applies.
    const std::string& script = app_->created->initialisation_script;
    const auto choice = script.find("(theme === \"dark\" ? \"");
    const auto dark = script.find("--bg:#0f1117;");
    // Searched from `choice` onwards, so a separator earlier in the script cannot be mistaken for
    // the one between the two themes.
    const auto otherwise = script.find("\" : \"", choice);
    const auto light = script.find("--bg:#eceff3;");
    ASSERT_NE(choice, std::string::npos);
    // A missing text gives npos, the largest value, so the chain of comparisons already fails if
    // the dark part or the separator is absent. Only the last one, `light`, would pass as npos and
    // needs its own check.
    EXPECT_TRUE(choice < dark && dark < otherwise && otherwise < light && light != std::string::npos) << script;
    EXPECT_NE(app_->created->initialisation_script.find("setProperty(\"--text-scale\", " + c.scale_text + ")"),
              std::string::npos)
        << c.scale;
  }
  // Runs on the handle left by the last case, where only `about` is open, so this is a creation
  // too and replaces `created`.
  ASSERT_TRUE(open("attributions", "ATTRIBUTIONS.html", true));
  EXPECT_TRUE(app_->created->links_open_externally);
  EXPECT_TRUE(app_->created->show_immediately);
}

// The register call is missing from the expected list: it may follow only a creation that
// succeeded.
TEST_F(WindowCommands, AWindowThatCannotBeMadeIsReportedAndNotRegistered) {
  app_->create_failure = "a window with label `about` already exists";
  EXPECT_EQ(open("about", "about.html").error(), "a window with label `about` already exists");
  EXPECT_EQ(app_->calls, (Calls{"other instance focus about", "create about"}));
}

TEST_F(WindowCommands, APageOutsideTheEmbeddedFrontEndIsRefusedBeforeAnyWindowIsTouched) {
  // With the window already open, a path check placed after the raising step would leave calls in
  // the log and fail the test.
  app_->open.insert("settings");
  for (const char* path : {"../settings.html", "https://example.com/", "/settings.html", "missing.html"}) {
    EXPECT_FALSE(open("settings", path)) << path;
  }
  EXPECT_TRUE(app_->calls.empty());
}

// Showing a window that is not open succeeds without doing anything; only the second call, after
// the label is added, reaches the handle.
TEST_F(WindowCommands, ShowWindow) {
  ASSERT_TRUE(show_window(*app_, "result-log", {state_}));
  EXPECT_TRUE(app_->calls.empty()) << "a window that is not open is left alone";
  app_->open.insert("result-log");
  ASSERT_TRUE(show_window(*app_, "result-log", {state_}));
  EXPECT_EQ(app_->calls, (Calls{"background result-log", "show result-log", "present result-log", "focus result-log"}));
}

git::CloneWindowStartupOptions clone_options(std::string url) {
  return {git::CloneStartupOptions{.repo_url = std::move(url)}};
}

git::CloneWindowStartupOptions copy_options() { return {git::LocalCopyStartupOptions{.source = "/r"}}; }

// Keeps two cases apart: nullopt when no options wait, and an empty string when clone options wait
// without a URL. Waiting local copy options would make `std::get` throw.
std::optional<std::string> pending_url(cli::PendingCloneWindowOptions& pending) {
  auto taken = pending.options.take();
  if (!taken) return std::nullopt;
  return std::get<git::CloneStartupOptions>(taken->options).repo_url.value_or("");
}

TEST_F(WindowCommands, ALocalCopyIsRefusedWhileSwitchedOffBeforeAnyWindowIsTouched) {
  // Run with the clone window closed and then open, since the refusal has to come before either
  // path, and no options may be left waiting.
  for (const bool clone_window_open : {false, true}) {
    if (clone_window_open) app_->open.insert("clone-repository");
    EXPECT_EQ(open_clone(copy_options()).error(), "localCopy.featureDisabled");
    EXPECT_TRUE(app_->calls.empty());
    EXPECT_FALSE(pending_.options.take());
  }
  settings().set_enable_local_copy(true);
  // The second pass left `clone-repository` in `open`, so this accepted request goes to an open
  // window.
  EXPECT_TRUE(open_clone(copy_options()));
}

TEST_F(WindowCommands, AnOpenCloneWindowGetsTheNewOptionsAndIsRaised) {
  app_->open.insert("clone-repository");
  // Older options still waiting must be replaced, not kept in front of the new ones.
  pending_.options.put(clone_options("old"));
  ASSERT_TRUE(open_clone(clone_options("new")));
  EXPECT_EQ(pending_url(pending_), "new");
  // The event's payload is null: it only announces a change, and the options themselves are found
  // in the pending slot.
  EXPECT_EQ(app_->calls,
            (Calls{"emit clone-window-options-updated null", "show clone-repository", "focus clone-repository"}));
}

// Covers three outcomes in turn: another instance takes the options, creation fails, and the
// window opens here. Options left waiting after either of the first two could be picked up by a
// later clone window that did not ask for them.
TEST_F(WindowCommands, CloneOptionsAreLeftBehindOnlyWhenACloneWindowOpenedHere) {
  app_->other_instance_has_window = true;
  ASSERT_TRUE(open_clone(clone_options("elsewhere")));
  EXPECT_EQ(pending_url(pending_), std::nullopt);
  EXPECT_EQ(app_->calls, (Calls{"other instance clone options"}));

  // Replacing the handle also resets `other_instance_has_window` to false, so the command gets as
  // far as creating a window.
  app_ = std::make_unique<RecordingApp>(config_);
  app_->create_failure = "no display";
  EXPECT_EQ(open_clone(clone_options("failed")).error(), "no display");
  EXPECT_EQ(pending_url(pending_), std::nullopt);

  app_ = std::make_unique<RecordingApp>(config_);
  ASSERT_TRUE(open_clone(clone_options("here")));
  EXPECT_EQ(pending_url(pending_), "here");
  ASSERT_TRUE(app_->created);
  EXPECT_EQ(app_->created->page, "clone.html");
  EXPECT_EQ(app_->created->title, "Clone Repository");
  EXPECT_EQ(app_->created->width, 520);
  EXPECT_FALSE(app_->created->resizable);
  EXPECT_FALSE(app_->created->show_immediately);
}

}  // namespace
}  // namespace pelmor::commands
