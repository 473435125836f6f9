/*
 * Checks the commands that store the choice of diff tool, git program, GPG program and default
 * branch, and the one that lists terminals. Each call goes through the harness as JSON, and its
 * effect is then read from another side: the global git config, the settings, or a log written by
 * a replaced git. Most refusals are tried after a known value has been stored, so that the test
 * can see it left alone.
 */
#include "commands/program_choice_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_harness.h"
#include "git/git_program.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class ProgramChoiceCommands : public ::testing::Test {
 protected:
  ProgramChoiceCommands() { register_program_choice_commands(harness.registry); }
  // The configured git path is set through a free function and not held by the harness, so a path
  // stored by one test would otherwise carry over into the next.
  ~ProgramChoiceCommands() override { git::set_configured_git_executable_path(""); }

  // Every value of `key` in the global file as git reads it back; empty when not set.
  std::string global_value(std::string_view key) {
    // git config exits with 1 for a key that is not set, which is an expected result here. With
    // --get-all each value is a line of its own, so comparing with a single line also shows that
    // no second value was left.
    return fixture.run_git(fixture.home(), {"config", "--global", "--get-all", std::string(key)}).stdout_bytes;
  }
  // On a failed call the reply text itself is returned, so the caller's comparison fails with the
  // error in view and the JSON lookup is not tried.
  std::string message_of(const test::Answer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.ok ? json::parse(answer.json).at("message").get<std::string>() : answer.json;
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
};

TEST_F(ProgramChoiceCommands, EachDiffToolWritesItsKeysAndReadsBackByName) {
  struct Case {
    std::string tool;
    std::string name;  // diff.tool and merge.tool
    std::string message;
    std::vector<std::pair<std::string, std::string>> commands;
  };
  const std::vector<Case> cases = {
      {"Meld", "meld", "Set git global diff.tool=meld and merge.tool=meld", {}},
      {"Kompare", "kompare", "Set git global diff.tool=kompare and merge.tool=kompare", {}},
      {"VsCode",
       "vscode",
       "Set git global diff.tool=vscode and merge.tool=vscode (with difftool/mergetool cmd)",
       {{"difftool.vscode.cmd", "code --wait --diff $LOCAL $REMOTE"},
        {"mergetool.vscode.cmd", "code --wait --merge $REMOTE $LOCAL $BASE $MERGED"}}},
      {"VsCodium",
       "vscodium",
       "Set git global diff.tool=vscodium and merge.tool=vscodium (with difftool/mergetool cmd)",
       {{"difftool.vscodium.cmd", "codium --wait --diff $LOCAL $REMOTE"},
        {"mergetool.vscodium.cmd", "codium --wait --merge $REMOTE $LOCAL $BASE $MERGED"}}},
  };
  // Keys that an earlier choice may have left behind. All are filled with a stale value before
  // each case, so one that the chosen tool does not write must come back empty.
  const std::vector<std::string> command_keys = {
      "difftool.vscode.cmd", "mergetool.vscode.cmd", "difftool.vscodium.cmd",  "mergetool.vscodium.cmd",
      "difftool.meld.path",  "mergetool.meld.path",  "difftool.winmerge.path", "mergetool.winmerge.path"};
  for (const auto& c : cases) {
    for (const auto& key : command_keys) fixture.git(fixture.home(), {"config", "--global", key, "left over"});
    // These tools have no use for toolPath: it is given, yet the path keys must end up unset.
    const auto set = harness.call("set_global_diff_tool", {{"tool", c.tool}, {"toolPath", "/opt/ignored"}});
    EXPECT_EQ(message_of(set), c.message) << c.tool;
    EXPECT_EQ(global_value("diff.tool"), c.name + "\n");
    EXPECT_EQ(global_value("merge.tool"), c.name + "\n");
    for (const auto& key : command_keys) {
      const auto written = std::ranges::find(c.commands, key, &std::pair<std::string, std::string>::first);
      // For Meld all eight keys must be gone; for VsCode two hold their new command and the other
      // six are gone.
      EXPECT_EQ(global_value(key), written == c.commands.end() ? "" : written->second + "\n") << c.tool << " " << key;
    }
    const auto read = harness.call("get_global_diff_tool", json::object());
    EXPECT_EQ(read.json, json_quoted(c.tool));
  }
}

TEST_F(ProgramChoiceCommands, OtherClearsTheToolsAndWinMergeIsRefusedBeforeAnythingChanges) {
  // toolPath may be null, or left out as in the next call.
  EXPECT_EQ(message_of(harness.call("set_global_diff_tool", {{"tool", "Other"}, {"toolPath", nullptr}})),
            "Cleared diff.tool and merge.tool from global git config");
  ASSERT_EQ(message_of(harness.call("set_global_diff_tool", {{"tool", "VsCode"}})),
            "Set git global diff.tool=vscode and merge.tool=vscode (with difftool/mergetool cmd)");
  // A leftover key of another tool: the refused WinMerge call must not remove it, and the last
  // Other call must.
  fixture.git(fixture.home(), {"config", "--global", "difftool.meld.path", "/opt/meld"});

  harness.use_logging_git();
  const auto winmerge = harness.call("set_global_diff_tool", {{"tool", "WinMerge"}});
  EXPECT_FALSE(winmerge.ok);
  EXPECT_EQ(winmerge.json, json_quoted("Could not find WinMerge."));
  // The log appears once a git run goes through the replaced program, so its absence shows that
  // the refusal came before any git was started. The reads by global_value do not go through that
  // program, as the second check for the log still finds none.
  EXPECT_FALSE(fs::exists(harness.git_log())) << harness.git_calls();
  EXPECT_EQ(global_value("difftool.meld.path"), "/opt/meld\n");
  EXPECT_EQ(global_value("difftool.vscode.cmd"), "code --wait --diff $LOCAL $REMOTE\n");

  // The tool argument is matched with its letter case, unlike a stored diff.tool, and a wrong JSON
  // type for either key is refused as well.
  for (const json& wrong : {json{{"tool", "vscode"}}, json{{"tool", 3}}, json{{"tool", "Meld"}, {"toolPath", 1}}}) {
    const auto refused = harness.call("set_global_diff_tool", wrong);
    EXPECT_FALSE(refused.ok) << wrong.dump();
  }
  EXPECT_FALSE(fs::exists(harness.git_log())) << harness.git_calls();

  EXPECT_EQ(message_of(harness.call("set_global_diff_tool", {{"tool", "Other"}})),
            "Cleared diff.tool and merge.tool from global git config");
  EXPECT_EQ(global_value("diff.tool") + global_value("merge.tool") + global_value("difftool.meld.path"), "");
}

TEST_F(ProgramChoiceCommands, TheStoredToolNameIsMappedWhateverItsLetterCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"winmerge", "WinMerge"}, {"WinMerge", "WinMerge"}, {"MELD", "Meld"}, {"kompare", "Kompare"},
      {"VSCode", "VsCode"},     {"vscodium", "VsCodium"}, {"bc3", "Other"},
  };
  // With no diff.tool set the answer is Other, the same as for an unknown name such as bc3.
  EXPECT_EQ(harness.call("get_global_diff_tool", json::object()).json, json_quoted("Other"));
  for (const auto& [stored, tool] : cases) {
    fixture.git(fixture.home(), {"config", "--global", "diff.tool", stored});
    EXPECT_EQ(harness.call("get_global_diff_tool", json::object()).json, json_quoted(tool)) << stored;
  }
  harness.use_logging_git();
  // A known tool gives null and not an error, while a name outside the list fails; neither starts
  // git.
  for (const std::string tool : {"Other", "Meld", "Kompare", "WinMerge", "VsCode", "VsCodium"}) {
    EXPECT_EQ(harness.call("get_global_diff_tool_path", {{"tool", tool}}).json, "null") << tool;
  }
  EXPECT_FALSE(harness.call("get_global_diff_tool_path", {{"tool", "Beyond"}}).ok);
  EXPECT_FALSE(fs::exists(harness.git_log())) << harness.git_calls();
}

TEST_F(ProgramChoiceCommands, TheGitProgramIsStoredCleanedAndRefusedWhenItIsNoFile) {
  const fs::path real_git = test::real_git_program();
  // The outer spaces and the quotes are stripped before the path is stored: the reply and the
  // active path both show the bare one.
  const auto stored =
      harness.call("set_git_executable_path", {{"gitExecutablePath", " \"" + real_git.string() + "\" "}});
  ASSERT_TRUE(stored.ok) << stored.json;
  EXPECT_EQ(json::parse(stored.json).at("gitExecutablePath"), real_git.string());
  EXPECT_EQ(harness.call("get_active_git_executable_path", json::object()).json, json_quoted(real_git.string()));

  const fs::path missing = fixture.root() / "no-git";
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"/usr/bin", "Git executable path points to a directory: /usr/bin"},
      {missing.string(), "Git executable was not found: " + missing.string()},
  };
  // A refused path changes neither the settings nor the git in use; both still hold the one stored
  // above.
  for (const auto& [path, text] : refused) {
    const auto answer = harness.call("set_git_executable_path", {{"gitExecutablePath", path}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted(text));
    EXPECT_EQ(harness.app_state->settings()->get_settings().git_executable_path, real_git.string());
    EXPECT_EQ(git::resolve_active_git_executable_path(), real_git.string());
  }

  const std::string expected = fixture.git(fixture.home(), {"--version"});
  // A stand-in on a search path of its own shows which program the next git run starts.
  const fs::path bin = fixture.root() / "bin";
  // The script adds a line to its log and then becomes the real git, so the version stays right
  // while the log counts the runs. Its directory goes first on PATH below, so a search finds it
  // before the real one.
  const fs::path stand_in = test::write_script(
      bin, "git", "echo stand-in >> '" + (bin / "log").string() + "'\nexec '" + real_git.string() + "' \"$@\"");
  const test::ScopedVariable path("PATH", bin.string() + ":" + real_git.parent_path().string());
  // A path of spaces counts as none: the stored choice is cleared and git is looked up on PATH
  // again.
  const auto cleared = harness.call("set_git_executable_path", {{"gitExecutablePath", "  "}});
  ASSERT_TRUE(cleared.ok) << cleared.json;
  EXPECT_EQ(json::parse(cleared.json).at("gitExecutablePath"), "");
  EXPECT_EQ(harness.call("get_active_git_executable_path", json::object()).json, json_quoted(stand_in.string()));
  const auto version = harness.call("get_active_git_version", json::object());
  ASSERT_TRUE(version.ok) << version.json;
  EXPECT_EQ("git version " + json::parse(version.json).get<std::string>() + "\n", expected);
  EXPECT_EQ(test::read_file_text(bin / "log"), "stand-in\n");
}

TEST_F(ProgramChoiceCommands, AGpgPathMustExistAndABareNameIsWrittenUnchecked) {
  EXPECT_EQ(message_of(harness.call("set_global_gpg_program", {{"gpgProgram", " gpg2 "}})),
            "Set git global gpg.program=gpg2");
  // Both read commands give back the trimmed name as stored, not a place on disk.
  EXPECT_EQ(harness.call("get_global_gpg_program", json::object()).json, json_quoted("gpg2"));
  EXPECT_EQ(harness.call("get_global_gpg_program_path", json::object()).json, json_quoted("gpg2"));

  const std::string missing = (fixture.root() / "no-gpg").string();
  // The quotes are stripped before the check, since the error names the bare path, and gpg.program
  // keeps its earlier value.
  const auto refused = harness.call("set_global_gpg_program", {{"gpgProgram", "\"" + missing + "\""}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, json_quoted("GPG executable was not found: " + missing));
  EXPECT_EQ(global_value("gpg.program"), "gpg2\n");

  const fs::path program = test::write_script(fixture.root() / "bin", "gpg", "exit 0");
  EXPECT_EQ(message_of(harness.call("set_global_gpg_program", {{"gpgProgram", program.string()}})),
            "Set git global gpg.program=" + program.string());
  // The second round clears a key that is already unset, which must succeed with the same message.
  // A pair of quotes with nothing inside counts as empty.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(message_of(harness.call("set_global_gpg_program", {{"gpgProgram", "\"\""}})),
              "Cleared gpg.program from global git config");
  }
  EXPECT_EQ(harness.call("get_global_gpg_program", json::object()).json, "null");
}

TEST_F(ProgramChoiceCommands, TheDefaultBranchIsCheckedByGitOutsideAnyRepository) {
  EXPECT_EQ(message_of(harness.call("set_global_default_branch", {{"defaultBranch", " main "}})),
            "Set git global init.defaultBranch=main");
  EXPECT_EQ(harness.call("get_global_default_branch", json::object()).json, json_quoted("main"));

  // Inside a repository with a previous branch, "@{-1}" would pass git's check.
  const fs::path repository = fixture.init_repository();
  // The commit makes main a real branch to come back to; going to side and back makes side the
  // previous branch, which "@{-1}" then stands for.
  fixture.write_file(repository, "a.txt", "x");
  fixture.commit_all(repository, "first");
  fixture.git(repository, {"switch", "-c", "side"});
  fixture.git(repository, {"switch", "main"});
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back after the loop. The
  // checks in between are EXPECT and not ASSERT, which would leave the test before that.
  fs::current_path(repository);
  for (const std::string name : {"a..b", "@{-1}", "-x"}) {
    const auto refused = harness.call("set_global_default_branch", {{"defaultBranch", name}});
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_EQ(refused.json, json_quoted("fatal: '" + name + "' is not a valid branch name")) << name;
  }
  fs::current_path(before);
  EXPECT_EQ(global_value("init.defaultBranch"), "main\n");

  EXPECT_EQ(message_of(harness.call("set_global_default_branch", {{"defaultBranch", ""}})),
            "Cleared init.defaultBranch from global git config");
  EXPECT_EQ(harness.call("get_global_default_branch", json::object()).json, "null");
}

TEST_F(ProgramChoiceCommands, TheTerminalListIsAutomaticTheKnownTerminalsAndACustomCommand) {
  const auto answer = harness.call("get_linux_terminal_options", json::object());
  ASSERT_TRUE(answer.ok) << answer.json;
  // The reply is compared as text, so ids, labels and order are all fixed. auto and custom share
  // the label Terminal, and only the id tells them apart.
  EXPECT_EQ(answer.json,
            R"([{"id":"auto","label":"Terminal"},{"id":"gnome-terminal","label":"GNOME Terminal"},)"
            R"({"id":"gnome-console","label":"GNOME Console"},{"id":"konsole","label":"Konsole"},)"
            R"({"id":"xfce4-terminal","label":"Xfce Terminal"},{"id":"mate-terminal","label":"MATE Terminal"},)"
            R"({"id":"lxterminal","label":"LXTerminal"},{"id":"alacritty","label":"Alacritty"},)"
            R"({"id":"ghostty","label":"Ghostty"},{"id":"kitty","label":"Kitty"},{"id":"wezterm","label":"WezTerm"},)"
            R"({"id":"foot","label":"Foot"},{"id":"xterm","label":"Xterm"},{"id":"custom","label":"Terminal"}])");
}

}  // namespace
}  // namespace pelmor::commands
