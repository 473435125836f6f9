#include "cli/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/completion_script.h"
#include "support/json_record.h"
#include "temporary_folder.h"

namespace pelmor::cli {
namespace {

// Each test runs in a process of its own (CTest lists the cases one by one), so changing the
// current folder here touches no other test.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "w");
    std::filesystem::create_directories(folder_ / "existing-source");
    std::filesystem::current_path(folder_ / "w");
  }
  void TearDown() override { std::filesystem::current_path("/"); }

  // The outcome as one text: "run:" and the action's JSON ("null" for none), "print:" or "fail:"
  // and the text.
  static std::string outcome(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/pelmor");
    auto result = parse_cli(arguments);
    if (auto* run = std::get_if<CliRun>(&result)) return "run:" + support::write_json(run->action);
    if (auto* print = std::get_if<CliPrint>(&result)) return "print:" + print->text;
    return "fail:" + std::get<CliFail>(result).text;
  }

  std::string here() const { return (folder_ / "w").string(); }
  test::TemporaryFolder temporary_folder_;
  const std::filesystem::path folder_ = temporary_folder_.path();
};

TEST_F(CommandLine, MapsEachSubcommandToItsAction) {
  const std::string w = here();
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, "run:null"},
      {{"--reuse-window"}, "run:null"},
      {{"--new-window"}, "run:null"},
      {{"../r"}, "run:{\"action\":\"openRepo\",\"path\":\"" + w + "/../r\"}"},
      // `help` is no subcommand: it is a folder to open.
      {{"help"}, "run:{\"action\":\"openRepo\",\"path\":\"" + w + "/help\"}"},
      {{"./clone"}, "run:{\"action\":\"openRepo\",\"path\":\"" + w + "/./clone\"}"},
      {{"/abs/./x/"}, "run:{\"action\":\"openRepo\",\"path\":\"/abs/./x/\"}"},
      {{"open", "r", "--reuse-window"},
       "run:{\"action\":\"openRepo\",\"path\":\"" + w + "/r\",\"routing\":\"reuseWindow\"}"},
      {{"--new-window", "open", "r"},
       "run:{\"action\":\"openRepo\",\"path\":\"" + w + "/r\",\"routing\":\"newWindow\"}"},
      {{"init"}, "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "\"}"},
      {{"initialise"}, "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "\"}"},
      {{"init", "."}, "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "/.\"}"},
      {{"clone", "https://h/r.git"},
       "run:{\"action\":\"cloneRepo\",\"path\":\"" + w +
           "\",\"windowOptions\":{\"operationMode\":\"clone\",\"options\":"
           "{\"repoUrl\":\"https://h/r.git\",\"destination\":\"" +
           w + "\"}}}"},
      {{"clone", "u", "--to", "d", "--branch", "main", "--start"},
       "run:{\"action\":\"cloneRepo\",\"path\":\"" + w +
           "/d\",\"windowOptions\":{\"operationMode\":\"clone\",\"options\":"
           "{\"repoUrl\":\"u\",\"destination\":\"" +
           w + "/d\",\"branch\":\"main\",\"startClone\":true}}}"},
      {{"clone", "--start"},
       "run:{\"action\":\"cloneRepo\",\"path\":\"" + w +
           "\",\"windowOptions\":{\"operationMode\":\"clone\",\"options\":"
           "{\"destination\":\"" +
           w + "\",\"startClone\":true}}}"},
      // A source that exists is made absolute; one that does not (a URL) is passed on as typed.
      {{"copy", "../existing-source"},
       "run:{\"action\":\"localCopyRepo\",\"path\":\"" + w +
           "\",\"windowOptions\":{\"operationMode\":\"copy\",\"options\":"
           "{\"source\":\"" +
           w + "/../existing-source\",\"destinationMode\":\"dropOnTop\"}}}"},
      {{"copy", "ssh://h/r", "d", "--mode", "files-only", "--delete-existing", "--start", "--reuse-window"},
       "run:{\"action\":\"localCopyRepo\",\"path\":\"" + w +
           "/d\",\"routing\":\"reuseWindow\",\"windowOptions\":"
           "{\"operationMode\":\"copy\",\"options\":{\"source\":\"ssh://h/r\",\"destination\":\"" +
           w +
           "/d\","
           "\"copyMode\":\"filesOnly\",\"destinationMode\":\"deleteExisting\",\"startCopy\":true}}}"},
      {{"completions", "bash", "--new-window"}, "print:" + completion_script(CompletionShell::bash)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

// A PATH before a subcommand belongs to the top level and is ignored: the subcommand acts on its
// own arguments, or on the current folder when it has none.
TEST_F(CommandLine, ATopLevelPathBeforeASubcommandIsIgnored) {
  const std::string w = here();
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"elsewhere", "init"}, "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "\"}"},
      {{"elsewhere", "initialise"}, "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "\"}"},
      {{"elsewhere", "init", "mine"}, "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "/mine\"}"},
      {{"elsewhere", "open", "mine"}, "run:{\"action\":\"openRepo\",\"path\":\"" + w + "/mine\"}"},
      {{"elsewhere", "clone", "u"},
       "run:{\"action\":\"cloneRepo\",\"path\":\"" + w +
           "\",\"windowOptions\":{\"operationMode\":\"clone\",\"options\":"
           "{\"repoUrl\":\"u\",\"destination\":\"" +
           w + "\"}}}"},
      {{"elsewhere", "copy", "ssh://h/r"},
       "run:{\"action\":\"localCopyRepo\",\"path\":\"" + w +
           "\",\"windowOptions\":{\"operationMode\":\"copy\",\"options\":"
           "{\"source\":\"ssh://h/r\",\"destinationMode\":\"dropOnTop\"}}}"},
      {{"elsewhere", "completions", "fish"}, "print:" + completion_script(CompletionShell::fish)},
      {{"--new-window", "elsewhere", "init"},
       "run:{\"action\":\"initialiseRepo\",\"path\":\"" + w + "\",\"routing\":\"newWindow\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
  }
}

TEST_F(CommandLine, RefusesBadCommandLinesWithTheParsersOrItsOwnText) {
  const struct {
    std::vector<std::string> arguments;
    std::string starts_with;
  } cases[] = {
      {{"open"}, "fail:PATH is required"},
      {{"completions"}, "fail:SHELL is required"},
      {{"completions", "elvish"}, "fail:SHELL: elvish not in {bash,zsh,fish,powershell}"},
      {{"completions", "Bash"}, "fail:SHELL: Bash not in"},
      {{"--new-window", "--reuse-window"}, "fail:--new-window excludes --reuse-window"},
      // Given on different levels, the parser alone would not see the conflict.
      {{"--new-window", "open", "r", "--reuse-window"}, "fail:--new-window excludes --reuse-window"},
      {{"clone", "u", "d", "--to", "e"}, "fail:"},
      {{"copy", "s", "d", "--mode", "everything"}, "fail:"},
      {{"a", "b"}, "fail:The following argument was not expected: b"},
      {{"--unknown"}, "fail:"},
      {{"-n"}, "fail:"},
      {{"clone", "\xff"}, "fail:"},
      {{"clone", "u", "--branch", "a", "--branch", "b"}, "fail:"},
      // The four checks of `copy`, in order; they carry no usage line.
      {{"copy", "--start"}, "fail:error: SOURCE is required when --start is used\n"},
      {{"copy", "s", "--start"}, "fail:error: DESTINATION is required when --start is used\n"},
      {{"copy", "s", "d", "--start"}, "fail:error: --mode is required when --start is used\n"},
      {{"copy", "s", "d", "--delete-existing"}, "fail:error: --delete-existing requires --mode files-only\n"},
      {{"copy", "s", "d", "--delete-existing", "--mode", "complete-repository"},
       "fail:error: --delete-existing requires --mode files-only\n"},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(c.arguments);
    EXPECT_TRUE(got.starts_with(c.starts_with)) << ::testing::PrintToString(c.arguments) << " gave " << got;
    if (c.starts_with.ends_with('\n')) {
      EXPECT_EQ(got, c.starts_with);
    }
  }
}

TEST_F(CommandLine, PrintsHelpAndVersionAsPlainText) {
  EXPECT_EQ(outcome({"--version"}), "print:pelmor 0.1.0\n");
  EXPECT_EQ(outcome({"-V"}), "print:pelmor 0.1.0\n");
  const std::string help = outcome({"--help"});
  ASSERT_TRUE(help.starts_with("print:Launch Pelmor from the command line\n")) << help;
  for (const char* shown : {"Usage: pelmor ", "PATH", "--new-window", "--reuse-window", "-h,--help", "-V,--version",
                            "open", "clone", "init", "completions"}) {
    EXPECT_NE(help.find(shown), std::string::npos) << shown;
  }
  for (const char* hidden : {"copy", "initialise", "--automation"})
    EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
  EXPECT_EQ(help.find('\x1b'), std::string::npos);

  const std::string clone_help = outcome({"clone", "--help"});
  for (const char* shown : {"Usage: pelmor clone", "--to DESTINATION", "--branch BRANCH", "--start", "--new-window"}) {
    EXPECT_NE(clone_help.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(outcome({"open", "-V"}).substr(0, 5), "fail:");
}

// Help lists each visible subcommand and each argument with what it does, and a subcommand's own
// help begins with its description.
TEST_F(CommandLine, HelpDescribesThePathAndEverySubcommand) {
  const std::string help = outcome({"--help"});
  for (const auto& [name, description] : std::vector<std::pair<std::string, std::string>>{
           {"PATH", "The repository to open when no subcommand is given"},
           {"--new-window", "Open in a new window of its own"},
           {"--reuse-window", "Hand the request to a running Pelmor's window"},
           {"open", "Open a repository"},
           {"clone", "Open the clone window, filled in from the arguments"},
           {"init", "Initialise a new repository"},
           {"completions", "Print the completion script of a shell"},
       }) {
    // The entry: its own line, and the lines below it that the parser indents further.
    const std::size_t start = help.find("\n  " + name + " ");
    ASSERT_NE(start, std::string::npos) << name << " in\n" << help;
    std::size_t end = start + 1;
    do {
      end = help.find('\n', end + 1);
    } while (end != std::string::npos && help.compare(end, 5, "\n    ") == 0);
    const std::string entry = help.substr(start + 1, end - start - 1);
    EXPECT_NE(entry.find(description), std::string::npos) << entry;
  }
  for (const auto& [command, shown] : std::vector<std::pair<std::string, std::string>>{
           {"open", "The repository to open"},
           {"clone", "The URL or SSH path of the repository to clone"},
           {"init", "The folder to initialise"},
           {"completions", "The shell to write the script for"},
           {"copy", "The repository or folder to copy"},
       }) {
    const std::string own = outcome({command, "--help"});
    EXPECT_NE(own.find(shown), std::string::npos) << own;
  }
  EXPECT_TRUE(outcome({"open", "--help"}).starts_with("print:Open a repository\n"));
}

TEST_F(CommandLine, PathsKeepTheirBytesAndBecomeTextWithReplacementCharacters) {
  EXPECT_EQ(outcome({"open", "/r/\xff"}), "run:{\"action\":\"openRepo\",\"path\":\"/r/\xEF\xBF\xBD\"}");
}

TEST_F(CommandLine, AnUnreadableCurrentFolderReadsAsDot) {
  std::filesystem::current_path(folder_ / "w");
  std::filesystem::remove(folder_ / "w");
  EXPECT_EQ(outcome({"init"}), "run:{\"action\":\"initialiseRepo\",\"path\":\"./.\"}");
  EXPECT_EQ(outcome({"r"}), "run:{\"action\":\"openRepo\",\"path\":\"./r\"}");
}

}  // namespace
}  // namespace pelmor::cli
