#include "commands/repository_open_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class RepositoryOpenCommands : public ::testing::Test {
 protected:
  RepositoryOpenCommands() {
    register_repository_open_commands(harness.registry);
    fs::create_directories(repository);
    // A path that exists but is no folder, for the refusals.
    fixture.write_file(fixture.root(), "a-file", "text\n");
  }

  // Writes both settings on each call, so a custom command from an earlier case of a loop cannot
  // linger.
  void choose_terminal(const std::string& emulator, const std::string& custom = "") {
    harness.app_state->settings()->set_linux_terminal_emulator(emulator);
    harness.app_state->settings()->set_linux_terminal_custom_command(custom);
  }

  static std::string opened_reply(const std::string& message, const std::string& path) {
    // ordered_json keeps the keys as written here, which lets the result be compared as text;
    // plain json would sort them and put backendUsed first.
    return nlohmann::ordered_json(
               {{"message", message}, {"output", nullptr}, {"repoPath", path}, {"backendUsed", "git-cli"}})
        .dump();
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  // Only the path; the constructor makes the folder. The space in the name would expose a path
  // that is split into words on its way to a program.
  const fs::path repository = fixture.root() / "my repo";
};

TEST_F(RepositoryOpenCommands, ListsTheFileManagerAndTheChosenTerminal) {
  struct Case {
    std::string emulator;
    std::string label;
  };
  // "auto" and "custom" both show the general label, and "tilix" comes back as its own id.
  const std::vector<Case> cases = {
      {"auto", "Terminal"}, {"gnome-console", "GNOME Console"}, {"konsole", "Konsole"}, {"custom", "Terminal"},
      {"tilix", "tilix"},
  };
  for (const auto& c : cases) {
    // The custom command is set in every case, to show that its text does not reach the label.
    choose_terminal(c.emulator, "foot");
    const auto answer = harness.call("get_repo_open_locations", json::object());
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json,
              R"([{"kind":"fileExplorer","label":"File Manager","fallbackLabel":"File Manager","iconDataUrl":null},)"
              R"({"kind":"terminal","label":")" +
                  c.label + R"(","fallbackLabel":"Terminal","iconDataUrl":null}])")
        << c.emulator;
  }
}

TEST_F(RepositoryOpenCommands, RefusesWhatIsNoFolderBeforeLookingAtTheKind) {
  // With an empty custom command the terminal kind has an error of its own. The last case shows
  // it, while a plain file with the same kind still gets the folder error, which proves the order
  // of the checks.
  choose_terminal("custom", "");
  const std::string file = (fixture.root() / "a-file").string();
  const std::string missing = (fixture.root() / "missing").string();
  struct Case {
    std::string path;
    json kind;
    std::string error;
  };
  // The bytes E3 80 80 are U+3000, the ideographic space, so blank means Unicode white space and
  // not only ASCII.
  const std::vector<Case> cases = {
      {"", "fileExplorer", "Repository path cannot be empty"},
      {" \t\xE3\x80\x80", "terminal", "Repository path cannot be empty"},
      {"  ", "gitBash", "Repository path cannot be empty"},
      {file, "fileExplorer", "Repository path must be an existing directory"},
      {file, "terminal", "Repository path must be an existing directory"},
      {file, "gitBash", "Repository path must be an existing directory"},
      {missing, json{{"terminal", nullptr}}, "Repository path must be an existing directory"},
      {repository.string(), "gitBash", "Git Bash is only available on Windows"},
      {repository.string(), json{{"terminal", nullptr}}, "Custom terminal command cannot be empty"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call("open_repo_location", {{"repoPath", c.path}, {"kind", c.kind}});
    EXPECT_FALSE(answer.ok) << c.path;
    EXPECT_EQ(answer.json, json_quoted(c.error)) << c.path << " " << c.kind.dump();
  }
  EXPECT_TRUE(harness.app.opened_folders().empty());
}

TEST_F(RepositoryOpenCommands, ReadsTheKindAsAStringOrAOneKeyObject) {
  // The four ways to be wrong: an unknown name, an unknown key, a known key whose value is not
  // null, and neither a string nor an object.
  for (const json& kind : {json("bogus"), json{{"bogus", nullptr}}, json{{"terminal", 1}}, json(3)}) {
    const auto answer = harness.call("open_repo_location", {{"repoPath", repository.string()}, {"kind", kind}});
    EXPECT_FALSE(answer.ok) << kind.dump();
    EXPECT_TRUE(answer.json.starts_with("\"invalid args `kind` for command `open_repo_location`")) << answer.json;
  }
  const auto answer =
      harness.call("open_repo_location", {{"repoPath", repository.string()}, {"kind", {{"fileExplorer", nullptr}}}});
  EXPECT_TRUE(answer.ok) << answer.json;
}

TEST_F(RepositoryOpenCommands, OpensTheTrimmedFolderInTheFileManager) {
  const auto answer =
      harness.call("open_repo_location", {{"repoPath", " " + repository.string() + "\n"}, {"kind", "fileExplorer"}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, opened_reply("Opened repository in File Manager", repository.string()));
  // The fake app got the trimmed path, the same one the reply names.
  EXPECT_EQ(harness.app.opened_folders(), std::vector<fs::path>{repository});

  // Makes the opener fail from here on; its text must end up behind the command's own prefix.
  harness.app.opener_failure = "no handler for inode/directory";
  const auto failed = harness.call("open_repo_location", {{"repoPath", repository.string()}, {"kind", "fileExplorer"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, json_quoted("Failed to open file manager: no handler for inode/directory"));
}

TEST_F(RepositoryOpenCommands, StartsTheChosenTerminalInTheRepository) {
  const fs::path report = fixture.root() / "terminal-report";
  const fs::path stubs = fixture.root() / "bin";
  test::write_script(stubs, "xdg-terminal-exec",
                     "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + report.string() +
                         ".tmp'\n/bin/mv '" + report.string() + ".tmp' '" + report.string() + "'");
  test::ScopedVariable path("PATH", stubs.string());
  test::ScopedVariable terminal("TERMINAL", std::nullopt);
  choose_terminal("auto");

  const auto answer =
      harness.call("open_repo_location", {{"repoPath", "  " + repository.string()}, {"kind", {{"terminal", nullptr}}}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, opened_reply("Opened repository in Terminal", repository.string()));
  // The answer may come before the terminal has run, so this polls for up to 3000 times 10 ms, or
  // 30 seconds.
  for (int attempt = 0; attempt < 3000 && !fs::exists(report); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // pwd -P resolves symbolic links, hence the canonical path on the first line, while the argument
  // carries the trimmed path as it was given.
  EXPECT_EQ(test::read_file_text(report), fs::canonical(repository).string() + "\n--dir=" + repository.string() + "\n");
}

TEST_F(RepositoryOpenCommands, ReportsATerminalThatCannotBeStarted) {
  // This folder is not created, so a search of PATH finds no program.
  test::ScopedVariable path("PATH", (fixture.root() / "empty-bin").string());
  test::ScopedVariable terminal("TERMINAL", std::nullopt);
  struct Case {
    std::string emulator;
    std::string custom;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"custom", " ", "Custom terminal command cannot be empty"},
      {"custom", "foot 'x", "Custom terminal command has an unterminated quote"},
      {"custom", "pelmor-no-such-terminal {path}", "Failed to open Terminal: "},
      {"kitty", "", "Kitty was not found on PATH"},
      {"auto", "", "No supported terminal emulator was found"},
  };
  for (const auto& c : cases) {
    choose_terminal(c.emulator, c.custom);
    const auto answer = harness.call("open_repo_location", {{"repoPath", repository.string()}, {"kind", "terminal"}});
    EXPECT_FALSE(answer.ok) << c.emulator;
    // Compares only the start, since system text may follow. json_quoted adds a quote at each end,
    // and taking size + 1 characters keeps the opening one and drops the closing one: 28 for the
    // 27 of "Kitty was not found on PATH". This works because none of these texts needs escaping.
    EXPECT_TRUE(answer.json.starts_with(json_quoted(c.error_start).substr(0, c.error_start.size() + 1)))
        << c.emulator << ": " << answer.json;
  }
}

}  // namespace
}  // namespace pelmor::commands
