/*
 * Tests the commands that read and write git's global configuration, using a real git and a home
 * folder that belongs to the fixture. A setter is checked three ways: by its reply, by the value
 * git reads back, and, where it matters, by the logged command line. Setters fall into three
 * kinds: options with a fixed list of values, free text, and one flag. The later tests cover what
 * goes wrong: several values under one key, a corrupt file, no git on the path, and texts that are
 * too long.
 */
#include "commands/global_git_config_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_harness.h"
#include "commands/program_choice_commands.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class GlobalGitConfigCommands : public ::testing::Test {
 protected:
  GlobalGitConfigCommands() { register_global_git_config_commands(harness.registry); }

  // The value of `key` in the global file as git reads it back; empty when not set.
  std::string global_value(std::string_view key) {
    // Git fails when the key is not set, and this then gives an empty text instead of an error.
    // `--get-all` prints each value on a line of its own, so a key with two values shows both.
    const auto read = fixture.run_git(fixture.home(), {"config", "--global", "--get-all", std::string(key)});
    return read.stdout_bytes;
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
};

TEST_F(GlobalGitConfigCommands, ASetterRunsOneConfigWithTheTrimmedValueAndAnswersTheExactReply) {
  harness.use_logging_git();
  // The spaces around the value must be gone from the reply, the command line and the stored
  // value.
  const auto set = harness.call("set_global_pull_ff", {{"pullFf", " only "}});
  ASSERT_TRUE(set.ok) << set.json;
  EXPECT_EQ(set.json,
            R"({"message":"Set git global pull.ff=only","output":null,"repoPath":null,"backendUsed":"git-cli"})");
  // Comparing the whole log shows that git ran once. `--end-of-options` keeps git from reading
  // what follows as an option.
  EXPECT_EQ(harness.git_calls(), "config --global --end-of-options pull.ff only\n");
  EXPECT_EQ(global_value("pull.ff"), "only\n");

  // With the old log removed, a missing file after the refusals proves that the value was checked
  // before any git was started.
  fs::remove(harness.git_log());
  for (const std::string refused : {"Only", "yes"}) {
    const auto answer = harness.call("set_global_pull_ff", {{"pullFf", refused}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted("Invalid pull.ff: " + refused));
  }
  EXPECT_FALSE(fs::exists(harness.git_log())) << harness.git_calls();
}

TEST_F(GlobalGitConfigCommands, EachListedOptionTakesItsValuesAndRefusesAnotherLetterCase) {
  struct Option {
    std::string command;
    std::string argument;
    std::string key;
    std::vector<std::string> values;
  };
  // The order of the values matters: they are set from first to last, so the last one is what must
  // still be stored after the refused value.
  const std::vector<Option> options = {
      {"set_global_pull_ff", "pullFf", "pull.ff", {"true", "false", "only"}},
      {"set_global_fetch_prune", "fetchPrune", "fetch.prune", {"true", "false"}},
      {"set_global_pull_rebase", "pullRebase", "pull.rebase", {"false", "true", "merges", "interactive"}},
      {"set_global_push_default",
       "pushDefault",
       "push.default",
       {"nothing", "current", "upstream", "simple", "matching"}},
      {"set_global_core_autocrlf", "coreAutocrlf", "core.autocrlf", {"false", "true", "input"}},
      {"set_global_pull_autostash", "pullAutostash", "pull.autostash", {"true", "false"}},
      {"set_global_submodule_recurse", "submoduleRecurse", "submodule.recurse", {"true", "false"}},
      {"set_global_push_auto_setup_remote", "pushAutoSetupRemote", "push.autoSetupRemote", {"true", "false"}},
  };
  for (const auto& option : options) {
    // Dropping the first four characters turns `set_global_pull_ff` into `global_pull_ff`, and the
    // prefix makes it `get_global_pull_ff`.
    const std::string getter = "get_" + option.command.substr(4);
    for (const auto& value : option.values) {
      const auto set = harness.call(option.command, {{option.argument, value}});
      ASSERT_TRUE(set.ok) << option.command << " " << value << ": " << set.json;
      EXPECT_EQ(json::parse(set.json).at("message"), "Set git global " + option.key + "=" + value);
      const auto read = harness.call(getter, json::object());
      ASSERT_TRUE(read.ok) << getter << ": " << read.json;
      EXPECT_EQ(read.json, json_quoted(value)) << getter;
    }
    std::string shouted = option.values.front();
    // Turns `true` into `True`, for example. The cast to `unsigned char` is needed because
    // `toupper` is undefined for negative values.
    shouted[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shouted[0])));
    const auto refused = harness.call(option.command, {{option.argument, shouted}});
    EXPECT_FALSE(refused.ok) << option.command;
    EXPECT_EQ(refused.json, json_quoted("Invalid " + option.key + ": " + shouted));
    // The refused value left the option alone: `pull.ff` is still `only`, the last in its list.
    EXPECT_EQ(global_value(option.key), option.values.back() + "\n") << option.command;
  }
}

TEST_F(GlobalGitConfigCommands, ABlankValueClearsTheOptionAlsoWhenItWasNeverSet) {
  struct Case {
    std::string command;
    std::string argument;
    std::string key;
  };
  // One option with a fixed list and two with free text, because clearing must work the same for
  // both kinds.
  const std::vector<Case> cases = {
      {"set_global_pull_rebase", "pullRebase", "pull.rebase"},
      {"set_global_credential_helper", "credentialHelper", "credential.helper"},
      {"set_global_core_editor", "coreEditor", "core.editor"},
  };
  harness.use_logging_git();
  for (const auto& c : cases) {
    const std::string cleared = "Cleared " + c.key + " from global git config";
    fs::remove(harness.git_log());
    // Nothing is stored yet, and git reports an unset of a missing key with a failing status. The
    // command must still answer that the option was cleared.
    const auto never_set = harness.call(c.command, {{c.argument, ""}});
    ASSERT_TRUE(never_set.ok) << c.command << ": " << never_set.json;
    EXPECT_EQ(json::parse(never_set.json).at("message"), cleared);
    EXPECT_EQ(harness.git_calls(), "config --global --unset --end-of-options " + c.key + "\n");
    // `true` is accepted by all three, since it is in the list for `pull.rebase` and plain text
    // for the other two.
    ASSERT_TRUE(harness.call(c.command, {{c.argument, "true"}}).ok);
    ASSERT_EQ(global_value(c.key), "true\n");
    // White space alone counts as blank, so it removes the value instead of storing the spaces.
    const auto answer = harness.call(c.command, {{c.argument, " \t "}});
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.json;
    EXPECT_EQ(json::parse(answer.json).at("message"), cleared);
    EXPECT_EQ(global_value(c.key), "") << c.command;
  }
}

TEST_F(GlobalGitConfigCommands, FreeTextIsOneArgumentAndAnOptionLikeValueIsStoredAsText) {
  harness.use_logging_git();
  // Only the outer spaces are trimmed. The two spaces inside must survive, which shows that the
  // text reaches git as one argument and is not split into words.
  const auto editor = harness.call("set_global_core_editor", {{"coreEditor", "  code --wait  --new-window "}});
  ASSERT_TRUE(editor.ok) << editor.json;
  EXPECT_EQ(json::parse(editor.json).at("message"), "Set git global core.editor=code --wait  --new-window");
  EXPECT_EQ(global_value("core.editor"), "code --wait  --new-window\n");

  // An unrelated setting that must still be there at the end, in case one of the values below
  // acted on the file as an option.
  fixture.git(fixture.home(), {"config", "--global", "user.name", "Ada"});
  // Each text would change what git does if it were read as an option. `--file=/x` would write to
  // another file, which the last check looks for.
  for (const std::string value : {"--unset", "--file=/x", "--global"}) {
    for (const std::string command : {"set_global_credential_helper", "set_global_core_editor"}) {
      const std::string argument = command == "set_global_core_editor" ? "coreEditor" : "credentialHelper";
      const auto set = harness.call(command, {{argument, value}});
      ASSERT_TRUE(set.ok) << command << " " << value << ": " << set.json;
    }
    // The earlier text has been replaced and not added to, as the output holds a single line.
    EXPECT_EQ(global_value("credential.helper"), value + "\n");
    EXPECT_EQ(global_value("core.editor"), value + "\n");
  }
  EXPECT_EQ(global_value("user.name"), "Ada\n");
  EXPECT_FALSE(fs::exists("/x"));
}

// Git clears none of several values and says so with exit status 5, as for a key that is not set.
TEST_F(GlobalGitConfigCommands, ClearingAKeyWithSeveralValuesFailsWithGitsWords) {
  fixture.git(fixture.home(), {"config", "--global", "--add", "credential.helper", "cache"});
  fixture.git(fixture.home(), {"config", "--global", "--add", "credential.helper", "store"});
  // The exit status alone can't tell this case from a key that was never set, which counts as
  // success. The command has to look at git's message too, and passes it on as the error.
  const auto answer = harness.call("set_global_credential_helper", {{"credentialHelper", ""}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json_quoted("warning: credential.helper has multiple values"));
  // Both values remain, so the failed clear changed nothing.
  EXPECT_EQ(global_value("credential.helper"), "cache\nstore\n");
}

TEST_F(GlobalGitConfigCommands, FileModeIsAlwaysSetAndReadAsAFlag) {
  // An unset flag is answered as null and not as false, so callers can tell the two apart.
  const auto cleared = harness.call("get_global_file_mode", json::object());
  ASSERT_TRUE(cleared.ok) << cleared.json;
  EXPECT_EQ(cleared.json, "null");
  for (const bool flag : {false, true}) {
    const auto set = harness.call("set_global_file_mode", {{"fileMode", flag}});
    ASSERT_TRUE(set.ok) << set.json;
    EXPECT_EQ(json::parse(set.json).at("message"),
              std::string("Set git global core.fileMode=") + (flag ? "true" : "false"));
  }
  // The argument must be a JSON boolean. The text `"false"` is refused and not converted.
  const auto wrong_kind = harness.call("set_global_file_mode", {{"fileMode", "false"}});
  EXPECT_FALSE(wrong_kind.ok);

  // Only the word `true`, in any letter case, is read as true. `yes` and `1` give false, so the
  // stored text is compared as it is and not by git's own rules for booleans.
  const std::vector<std::pair<std::string, std::string>> stored = {
      {"TRUE", "true"}, {"True", "true"}, {"true", "true"}, {"yes", "false"}, {"1", "false"}, {"false", "false"}};
  for (const auto& [value, answer] : stored) {
    fixture.git(fixture.home(), {"config", "--global", "core.fileMode", value});
    const auto read = harness.call("get_global_file_mode", json::object());
    ASSERT_TRUE(read.ok) << read.json;
    EXPECT_EQ(read.json, answer) << value;
  }
}

TEST_F(GlobalGitConfigCommands, GettersAnswerWhatGitStoresAndNullForNothingOrBlank) {
  const auto unset = harness.call("get_global_push_default", json::object());
  ASSERT_TRUE(unset.ok) << unset.json;
  EXPECT_EQ(unset.json, "null");
  // A value of blanks is stored by git but answered as null, the same as no value at all.
  fixture.git(fixture.home(), {"config", "--global", "push.default", "  "});
  EXPECT_EQ(harness.call("get_global_push_default", json::object()).json, "null");
  // Reading does not apply the setter's list: a value that `set_global_push_default` would not
  // take is still reported as stored.
  fixture.git(fixture.home(), {"config", "--global", "push.default", "Sideways"});
  EXPECT_EQ(harness.call("get_global_push_default", json::object()).json, json_quoted("Sideways"));
}

TEST_F(GlobalGitConfigCommands, ACorruptGlobalFileFailsTheReadWithGitsMessage) {
  // The section header is never closed, so git can't parse the file. The getter must fail with
  // git's message and not answer null as it does for an unset key.
  std::ofstream(fixture.home() / ".gitconfig") << "[core\n";
  const auto read = harness.call("get_global_pull_ff", json::object());
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.json, json_quoted("fatal: bad config line 1 in file " + (fixture.home() / ".gitconfig").string()));
}

TEST_F(GlobalGitConfigCommands, WithoutGitEveryCommandFailsWithTheSameText) {
  // The list below also calls commands for the diff tool, the GPG program, the default branch and
  // the git version, which need this second registration.
  register_program_choice_commands(harness.registry);
  // The folder is never created, so no program can be found there. The harness was built earlier,
  // so the commands have to notice the change when they are called.
  const test::ScopedVariable path("PATH", (fixture.root() / "no-programs").string());
  const std::string no_git = json_quoted("Git executable was not found on PATH");
  // The arguments are valid, so nothing but the missing git can make a call fail. Setting,
  // clearing and reading are all covered, as a clear must not count as done when git never ran.
  const std::vector<std::pair<std::string, json>> calls = {
      {"set_global_credential_helper", {{"credentialHelper", "store"}}},
      {"set_global_core_editor", {{"coreEditor", ""}}},
      {"set_global_core_autocrlf", {{"coreAutocrlf", "input"}}},
      {"set_global_push_auto_setup_remote", {{"pushAutoSetupRemote", "true"}}},
      {"set_global_push_default", {{"pushDefault", "simple"}}},
      {"set_global_submodule_recurse", {{"submoduleRecurse", ""}}},
      {"set_global_fetch_prune", {{"fetchPrune", "true"}}},
      {"set_global_pull_autostash", {{"pullAutostash", "false"}}},
      {"set_global_pull_ff", {{"pullFf", "only"}}},
      {"set_global_pull_rebase", {{"pullRebase", "merges"}}},
      {"set_global_file_mode", {{"fileMode", true}}},
      {"get_global_credential_helper", json::object()},
      {"get_global_core_editor", json::object()},
      {"get_global_core_autocrlf", json::object()},
      {"get_global_push_auto_setup_remote", json::object()},
      {"get_global_push_default", json::object()},
      {"get_global_submodule_recurse", json::object()},
      {"get_global_fetch_prune", json::object()},
      {"get_global_pull_autostash", json::object()},
      {"get_global_pull_ff", json::object()},
      {"get_global_pull_rebase", json::object()},
      {"get_global_file_mode", json::object()},
      {"get_active_git_version", json::object()},
      {"set_global_gpg_program", {{"gpgProgram", "gpg2"}}},
      {"set_global_gpg_program", {{"gpgProgram", ""}}},
      {"get_global_gpg_program", json::object()},
      {"get_global_gpg_program_path", json::object()},
      {"set_global_diff_tool", {{"tool", "Meld"}, {"toolPath", nullptr}}},
      {"set_global_diff_tool", {{"tool", "Other"}}},
      {"get_global_diff_tool", json::object()},
      {"set_global_default_branch", {{"defaultBranch", "trunk"}}},
      {"set_global_default_branch", {{"defaultBranch", ""}}},
      {"get_global_default_branch", json::object()},
  };
  for (const auto& [command, payload] : calls) {
    const auto answer = harness.call(command, payload);
    EXPECT_FALSE(answer.ok) << command << " " << payload.dump();
    EXPECT_EQ(answer.json, no_git) << command << " " << payload.dump();
  }
}

// A text longer than its option allows is refused with the option's name before any git runs; one
// as long as that is written.
TEST_F(GlobalGitConfigCommands, ATextLongerThanItsOptionIsRefusedBeforeGitRuns) {
  register_program_choice_commands(harness.registry);
  harness.use_logging_git();
  // The label is the name shown to the user and differs from the argument's name, so each case
  // gives both.
  const struct {
    std::string command, argument, label;
    std::size_t limit;
  } cases[] = {
      {"set_global_core_editor", "coreEditor", "The Git editor", 32768},
      {"set_global_credential_helper", "credentialHelper", "The credential helper", 32768},
      {"set_global_gpg_program", "gpgProgram", "The GPG program", 4096},
      {"set_global_default_branch", "defaultBranch", "The default branch", 256},
  };
  for (const auto& c : cases) {
    // One byte over the limit is enough. For the default branch that is 257 bytes, and the reply
    // ends with `is too long: 257 bytes, at most 256.`
    const auto refused = harness.call(c.command, {{c.argument, std::string(c.limit + 1, 'a')}});
    EXPECT_FALSE(refused.ok) << c.command;
    EXPECT_EQ(refused.json, json_quoted(c.label + " is too long: " + std::to_string(c.limit + 1) + " bytes, at most " +
                                        std::to_string(c.limit) + "."));
    // The log file doesn't exist as long as no git has run, and the check is repeated after each
    // refusal.
    EXPECT_FALSE(fs::exists(harness.git_log())) << harness.git_calls();
  }
  // A text of exactly 256 bytes is accepted, so the limit itself is still allowed.
  EXPECT_TRUE(harness.call("set_global_default_branch", {{"defaultBranch", std::string(256, 'a')}}).ok);
}

}  // namespace
}  // namespace pelmor::commands
