#include "cli/completion_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/process_runner.h"
#include "temporary_folder.h"

namespace pelmor::cli {
namespace {

// The script in a file of an empty folder, and the shells run there with a private home.
class CompletionScript : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_ / "empty"); }

  std::string script_file(CompletionShell shell) {
    const auto file = folder_ / "script";
    std::ofstream(file) << completion_script(shell);
    return file.string();
  }

  support::ProcessOutput run(std::vector<std::string> argv) {
    auto output = support::run_process(
        {.argv = std::move(argv), .working_directory = folder_ / "empty", .environment = {{"HOME", folder_.string()}}});
    EXPECT_TRUE(output.has_value());
    return output.value_or(support::ProcessOutput{.exit_code = -1});
  }

  static std::set<std::string> lines(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) words.insert(line.substr(0, line.find('\t')));
    return words;
  }

  test::TemporaryFolder temporary_folder_;
  const std::filesystem::path folder_ = temporary_folder_.path();
};

const std::set<std::string> visible{"open", "clone", "init", "completions"};

TEST_F(CompletionScript, BashCompletesTheVisibleSubcommandsAndTheirArguments) {
  const std::string script = script_file(CompletionShell::bash);
  auto complete = [&](const std::string& words, int current) {
    return run({"bash", "--norc", "--noprofile", "-c",
                "source " + script + " && complete -p pelmor && COMP_WORDS=(" + words + ") && COMP_CWORD=" +
                    std::to_string(current) + " && _pelmor && printf '%s\\n' \"${COMPREPLY[@]}\""});
  };
  auto top = complete("pelmor ''", 1);
  ASSERT_TRUE(top.succeeded()) << top.stderr_bytes;
  auto words = lines(top.stdout_bytes);
  EXPECT_TRUE(words.erase("complete -F _pelmor pelmor"));
  EXPECT_EQ(words, visible);

  words = lines(complete("pelmor --reuse-window completions ''", 3).stdout_bytes);
  words.erase("complete -F _pelmor pelmor");
  EXPECT_EQ(words, (std::set<std::string>{"bash", "zsh", "fish", "powershell"}));

  words = lines(complete("pelmor clone --", 2).stdout_bytes);
  EXPECT_TRUE(words.contains("--to") && words.contains("--branch") && words.contains("--new-window"))
      << top.stdout_bytes;
  EXPECT_FALSE(lines(complete("pelmor c", 1).stdout_bytes).contains("copy"));
}

TEST_F(CompletionScript, FishCompletesTheVisibleSubcommands) {
  const std::string script = script_file(CompletionShell::fish);
  auto output = run({"fish", "--no-config", "-c", "source " + script + "; and complete -C 'pelmor '"});
  ASSERT_TRUE(output.succeeded()) << output.stderr_bytes;
  EXPECT_EQ(lines(output.stdout_bytes), visible);
  auto shells = run({"fish", "--no-config", "-c", "source " + script + "; and complete -C 'pelmor completions '"});
  EXPECT_EQ(lines(shells.stdout_bytes), (std::set<std::string>{"bash", "zsh", "fish", "powershell"}));
}

TEST_F(CompletionScript, ZshLoadsTheScriptAndRegistersIt) {
  const std::string script = script_file(CompletionShell::zsh);
  auto output = run({"zsh", "-f", "-c",
                     "autoload -U compinit && compinit -u -D && source " + script + " && print -r -- $_comps[pelmor]"});
  ASSERT_TRUE(output.succeeded()) << output.stderr_bytes;
  EXPECT_EQ(output.stdout_bytes, "_pelmor\n");
  EXPECT_EQ(output.stderr_bytes, "");
}

TEST_F(CompletionScript, EveryScriptOffersTheVisibleSubcommandsButNeverCopy) {
  for (auto shell : {CompletionShell::bash, CompletionShell::zsh, CompletionShell::fish, CompletionShell::powershell}) {
    const std::string script = completion_script(shell);
    for (const auto& name : visible) EXPECT_NE(script.find(name), std::string::npos) << name;
    EXPECT_EQ(script.find("copy"), std::string::npos);
    EXPECT_EQ(script.find("automation"), std::string::npos);
  }
  const std::string powershell = completion_script(CompletionShell::powershell);
  EXPECT_NE(powershell.find("Register-ArgumentCompleter -Native -CommandName 'pelmor'"), std::string::npos);
  EXPECT_NE(powershell.find("'open', 'clone', 'init', 'completions'"), std::string::npos);
}

}  // namespace
}  // namespace pelmor::cli
