/*
 * Exercises TerminalLauncher in two stages: turning a preference, the environment and an optional
 * command into a program with arguments, and then starting that program. The resolving tests are
 * tables run through one helper, which rebuilds PATH, TERMINAL and XDG_CURRENT_DESKTOP for each
 * row so that the machine's own terminals cannot influence the result. The spawning tests start a
 * real script and inspect the child through /proc, so they depend on Linux. Between the two
 * stages, command_available is tested for what counts as an installed program.
 */
#include "terminal/terminal_launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "process_watch.h"
#include "temporary_folder.h"

namespace pelmor::terminal {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using P = TerminalPreference;

using test::ScopedVariable;

// The mode is applied only after the text is written, so a file can be given permissions that
// would not have allowed the writing. It replaces the permissions the file was created with
// instead of adding to them.
void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path) << text;
  fs::permissions(path, mode);
}

// A folder of stand-in programs that is the whole of PATH while it lives.
class StubPath {
 public:
  explicit StubPath(const std::vector<std::string>& programs) : path_("PATH", folder_.path().string()) {
    for (const auto& program : programs) add(program);
  }
  // Callers pass another mode to create a file that is present on PATH but differs in its execute
  // bits. The resolving tests only look these scripts up, so their content matters little.
  void add(const std::string& program, fs::perms mode = fs::perms::owner_all) {
    write_file(folder_.path() / program, "#!/bin/sh\nexit 0\n", mode);
  }
  const fs::path& folder() const { return folder_.path(); }

 private:
  // The folder must be declared before the variable: the constructor reads its path to set PATH,
  // and members are destroyed in reverse order, so PATH stops naming the folder before the folder
  // goes.
  test::TemporaryFolder folder_;
  ScopedVariable path_;
};

// The space is deliberate: an expected argument such as "--working-directory=/work dir" matches
// only if the folder stays in one piece and is never split into words.
const std::string work = "/work dir";

ResolvedLaunch launch(std::string label, std::string program, Arguments arguments) {
  return {.label = std::move(label), .program = std::move(program), .arguments = std::move(arguments)};
}

// One row of a resolving table. Exactly one outcome is compared: the whole ResolvedLaunch when
// expected is set, otherwise the error text. An absent terminal_variable differs from a blank one,
// which has a row of its own.
struct ResolveCase {
  std::string name;
  std::vector<std::string> installed;
  TerminalPreference preference;
  std::optional<std::string> terminal_variable;
  std::optional<std::string> desktop;
  std::optional<LaunchCommand> command;
  std::optional<ResolvedLaunch> expected;  // nullopt: `error` is the display text
  std::string error{};
};

// Each row gets its own stubs and variables, destroyed at the end of the iteration, so nothing
// carries over to the next. A failed ASSERT returns from this function, so the rows after it are
// not run, whereas a failed EXPECT lets them continue.
void check(const std::vector<ResolveCase>& cases) {
  for (const auto& c : cases) {
    StubPath stubs(c.installed);
    ScopedVariable terminal("TERMINAL", c.terminal_variable);
    ScopedVariable desktop("XDG_CURRENT_DESKTOP", c.desktop);
    TerminalLauncher launcher;
    launcher.working_dir(work).preference(c.preference);
    // The command is set only when the row has one, because several terminals resolve without a
    // command but refuse when given one.
    if (c.command) launcher.launch_command(*c.command);
    auto resolved = launcher.resolve();
    if (c.expected) {
      ASSERT_TRUE(resolved) << c.name << ": " << display_text(resolved.error());
      EXPECT_EQ(*resolved, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(resolved) << c.name << ": " << resolved->program;
      EXPECT_EQ(display_text(resolved.error()), c.error) << c.name;
    }
  }
}

const std::string no_terminal = "No supported terminal emulator was found";
const LaunchCommand top{.program = "top", .arguments = {}};

TEST(TerminalLauncher, AutomaticChoiceFallsThroughInItsOrder) {
  const auto xdg = launch("Terminal", "xdg-terminal-exec", {"--dir=" + work});
  const auto konsole = launch("Konsole", "konsole", {"--workdir", work});
  const auto gnome_terminal = launch("GNOME Terminal", "gnome-terminal", {"--working-directory", work});
  const P automatic{P::Auto{}};
  // The rows fix the order: TERMINAL, xdg-terminal-exec, the desktop's terminals, the registry's
  // order, then x-terminal-emulator. A blank, badly quoted or missing TERMINAL is passed over
  // without an error. A known one contributes only its identity: "kgx --foo" resolves to kgx with
  // the registry's arguments and loses --foo. An unknown one keeps its words, so {path} stays
  // unfilled. Once a program is chosen that cannot take a command, the result is an error and not
  // a further search.
  check({
      {"TERMINAL names a known terminal: its own arguments, not the variable's",
       {"kgx", "xdg-terminal-exec"},
       automatic,
       "kgx --foo",
       std::nullopt,
       std::nullopt,
       launch("GNOME Console", "kgx", {"--working-directory", work})},
      {"TERMINAL by path",
       {"kgx"},
       automatic,
       "/somewhere/else/kgx",
       std::nullopt,
       std::nullopt,
       launch("GNOME Console", "kgx", {"--working-directory", work})},
      {"TERMINAL names an unknown program: its words as they are",
       {"my-term", "xdg-terminal-exec"},
       automatic,
       "my-term --hold {path}",
       std::nullopt,
       std::nullopt,
       launch("Terminal", "my-term", {"--hold", "{path}"})},
      {"TERMINAL with an open quote",
       {"my-term", "xdg-terminal-exec"},
       automatic,
       "my-term \"x",
       std::nullopt,
       std::nullopt,
       xdg},
      {"TERMINAL blank", {"xdg-terminal-exec"}, automatic, " \t", std::nullopt, std::nullopt, xdg},
      {"TERMINAL names a missing program",
       {"xdg-terminal-exec"},
       automatic,
       "missing-term",
       std::nullopt,
       std::nullopt,
       xdg},
      {"TERMINAL names a known terminal that is missing",
       {"konsole"},
       automatic,
       "kgx",
       std::nullopt,
       std::nullopt,
       konsole},
      {"the desktop's default-terminal program before the desktop's terminals",
       {"xdg-terminal-exec", "konsole"},
       automatic,
       std::nullopt,
       "KDE",
       std::nullopt,
       xdg},
      {"the desktop's terminal before registry order",
       {"konsole", "gnome-terminal"},
       automatic,
       std::nullopt,
       "KDE",
       std::nullopt,
       konsole},
      {"registry order without a desktop",
       {"konsole", "gnome-terminal"},
       automatic,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       gnome_terminal},
      {"a desktop terminal that is missing is passed over",
       {"gnome-terminal", "konsole"},
       automatic,
       std::nullopt,
       "GNOME",
       std::nullopt,
       gnome_terminal},
      {"xterm alone",
       {"xterm"},
       automatic,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       launch("Xterm", "xterm", {"-e", "sh", "-lc", std::string(shell_wrapper_script), "sh", work})},
      {"the last resort",
       {"x-terminal-emulator"},
       automatic,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       launch("Terminal", "x-terminal-emulator", {})},
      {"nothing", {}, automatic, std::nullopt, std::nullopt, std::nullopt, std::nullopt, no_terminal},
      {"the last resort takes no command",
       {"x-terminal-emulator"},
       automatic,
       std::nullopt,
       std::nullopt,
       top,
       std::nullopt,
       "Terminal does not support a structured launch command"},
      {"an unknown TERMINAL program takes no command",
       {"my-term"},
       automatic,
       "my-term",
       std::nullopt,
       top,
       std::nullopt,
       "Terminal does not support a structured launch command"},
  });
}

// Two entries carry the names of known terminals, but one is a file without execute permission and
// the other a directory. Neither may be chosen, so the search runs to its end and reports that
// nothing was found.
TEST(TerminalLauncher, OnlyExecutableFilesCountAsInstalled) {
  StubPath stubs({});
  stubs.add("konsole", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(stubs.folder() / "gnome-terminal");
  ScopedVariable terminal("TERMINAL", std::nullopt);
  ScopedVariable desktop("XDG_CURRENT_DESKTOP", std::nullopt);
  auto resolved = TerminalLauncher().resolve();
  ASSERT_FALSE(resolved);
  EXPECT_EQ(display_text(resolved.error()), no_terminal);
}

TEST(TerminalLauncher, NamedChoicesNeverFallBack) {
  const auto kitty = launch("Kitty", "kitty", {"--directory", work});
  // Naming a choice rules out other terminals even when they are installed, and TERMINAL is
  // ignored: the id kitty wins over TERMINAL=konsole. The system default may still move from
  // xdg-terminal-exec to x-terminal-emulator, but only the former accepts a command, so the
  // missing-helper message names just that one when a command was given. Ids match by exact letter
  // case, and an id the registry lacks is reported under its own text, even if a program of that
  // name is on PATH.
  check({
      {"system default",
       {"xdg-terminal-exec", "x-terminal-emulator"},
       {P::SystemDefault{}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       launch("Terminal", "xdg-terminal-exec", {"--dir=" + work})},
      {"system default, with a command",
       {"xdg-terminal-exec"},
       {P::SystemDefault{}},
       std::nullopt,
       std::nullopt,
       LaunchCommand{.program = "git", .arguments = {"log"}},
       launch("Terminal", "xdg-terminal-exec", {"--dir=" + work, "--", "git", "log"})},
      {"system default fallback",
       {"x-terminal-emulator"},
       {P::SystemDefault{}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       launch("System default terminal", "x-terminal-emulator", {})},
      {"system default fallback with a command",
       {"x-terminal-emulator"},
       {P::SystemDefault{}},
       std::nullopt,
       std::nullopt,
       top,
       std::nullopt,
       "x-terminal-emulator (use xdg-terminal-exec to run commands) does not support a structured launch command"},
      {"system default missing",
       {"konsole"},
       {P::SystemDefault{}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "System default terminal helper (install xdg-terminal-exec or x-terminal-emulator) was not found on PATH"},
      {"system default missing, with a command",
       {},
       {P::SystemDefault{}},
       std::nullopt,
       std::nullopt,
       top,
       std::nullopt,
       "System default terminal helper (install xdg-terminal-exec to run commands) was not found on PATH"},
      {"known", {"kitty"}, {P::Known{KnownTerminal::kitty}}, std::nullopt, std::nullopt, std::nullopt, kitty},
      {"known, missing",
       {"konsole", "xdg-terminal-exec"},
       {P::Known{KnownTerminal::kitty}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "Kitty was not found on PATH"},
      {"known without a row",
       {"konsole"},
       {P::Known{KnownTerminal::unsupported}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "The saved terminal preference is not supported by this version"},
      {"id", {"kitty", "konsole"}, {P::Id{"kitty"}}, "konsole", std::nullopt, std::nullopt, kitty},
      {"id, missing, another installed",
       {"konsole"},
       {P::Id{"kitty"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "Kitty was not found on PATH"},
      {"id the registry lacks, though installed",
       {"tilix"},
       {P::Id{"tilix"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "tilix was not found on PATH"},
      {"id in other letter case",
       {"kitty"},
       {P::Id{"Kitty"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "Kitty was not found on PATH"},
      {"id of a terminal that cannot take the command",
       {"xterm", "kitty"},
       {P::Id{"kitty"}},
       std::nullopt,
       std::nullopt,
       top,
       launch("Kitty", "kitty", {"--directory", work, "--", "top"})},
      {"unsupported",
       {"kitty"},
       {P::Unsupported{}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "The saved terminal preference is not supported by this version"},
  });
}

TEST(TerminalLauncher, KnownTerminalMissingFromTheRegistryIsNamedByItsOwnLabel) {
  StubPath stubs({"kitty"});
  TerminalLauncher launcher;
  // The empty registry is the only reason for the failure here, since a kitty program is on PATH.
  // The label and command in the error must therefore come from the KnownTerminal value itself and
  // not from a registry row.
  launcher.registry(TerminalRegistry{}).preference({P::Known{KnownTerminal::kitty}});
  auto resolved = launcher.resolve();
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(), (LaunchError{.kind = LaunchErrorKind::not_found, .label = "Kitty", .command = "kitty"}));
}

TEST(TerminalLauncher, CustomCommandLines) {
  // The line is split into words before {path} is filled in, which is why "/work dir" stays inside
  // one argument even where the placeholder is unquoted. With nothing installed, foot still
  // resolves: a missing custom program shows up only when it is spawned. A no-break space counts
  // as blank, so the third row is an empty command.
  check({
      {"placeholder filled, program not looked for",
       {},
       {P::Custom{"foot --working-directory={path}"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       launch("Terminal", "foot", {"--working-directory=" + work})},
      {"quoted words stay whole",
       {},
       {P::Custom{R"(my-term -T "a title" --cd '{path}')"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       launch("Terminal", "my-term", {"-T", "a title", "--cd", work})},
      {"blank",
       {"konsole"},
       {P::Custom{" \xC2\xA0 "}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "Custom terminal command cannot be empty"},
      {"open quote",
       {},
       {P::Custom{"foot '"}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "Custom terminal command has an unterminated quote"},
      {"with a command",
       {},
       {P::Custom{"foot"}},
       std::nullopt,
       std::nullopt,
       top,
       std::nullopt,
       "Terminal does not support a structured launch command"},
  });
}

TEST(CommandAvailable, TestsTheFileThatANameOrAPathNames) {
  StubPath stubs({"runnable"});
  stubs.add("readable", fs::perms::owner_read);
  // This file has no execute bit for its owner, only for the group, and is still expected to count
  // as available.
  stubs.add("group-runnable", fs::perms::owner_read | fs::perms::group_exec);
  fs::create_directory(stubs.folder() / "folder");
  fs::create_symlink(stubs.folder() / "runnable", stubs.folder() / "link");
  fs::create_symlink(stubs.folder() / "gone", stubs.folder() / "dangling");
  const std::string in = stubs.folder().string() + "/";
  struct Case {
    std::string name;
    bool available;
  };
  // Links are judged by their target, so the dangling one is unavailable. The sh row is false
  // because PATH holds nothing but the stub folder, which shows that no standard directories are
  // searched in addition.
  const std::vector<Case> cases = {
      {"runnable", true},       {in + "runnable", true}, {"group-runnable", true}, {"readable", false},
      {in + "readable", false}, {"folder", false},       {"link", true},           {"dangling", false},
      {"missing", false},       {"sh", false},
  };
  for (const auto& c : cases) EXPECT_EQ(command_available(c.name), c.available) << c.name;
  // This covers the PATH set by the stubs. Without PATH a bare name cannot be found, while a name
  // containing a slash is tested directly and needs no search.
  ScopedVariable no_path("PATH", std::nullopt);
  EXPECT_FALSE(command_available("runnable"));
  EXPECT_TRUE(command_available(in + "runnable"));
}

// A stand-in terminal that writes its process id and arguments, then runs until told to stop.
fs::path recording_terminal(const fs::path& folder) {
  const fs::path program = folder / "recording-terminal";
  const std::string report = (folder / "report").string();
  const std::string release = (folder / "release").string();
  // The report is written under a temporary name and then moved into place, so a reader that sees
  // it finds it complete: the process id on the first line, then one argument per line. The script
  // then loops until the release file exists, which keeps the process alive for inspection. The
  // helpers have absolute paths, so they do not depend on PATH.
  write_file(program,
             "#!/bin/sh\n{ echo $$; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + report +
                 ".tmp'\n/bin/mv '" + report + ".tmp' '" + report + "'\nwhile [ ! -e '" + release +
                 "' ]; do /bin/sleep 0.02; done\n",
             fs::perms::owner_all);
  return program;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream input(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(input, line);) lines.push_back(line);
  return lines;
}

TEST(TerminalLauncher, StartsTheTerminalDetachedInTheExactFolder) {
  test::TemporaryFolder scratch;
  const fs::path program = recording_terminal(scratch.path());
  // Not UTF-8: the child must start in these very bytes, and its arguments must carry them too.
  const fs::path folder = scratch.path() / std::string("caf\xE9 repo");
  fs::create_directory(folder);

  TerminalLauncher launcher;
  // The single quotes keep the program's path one word whatever blanks the temporary folder's name
  // contains. The placeholder needs none, although this folder's name has a space.
  launcher.working_dir(folder).preference({P::Custom{"'" + program.string() + "' --at={path}"}});
  ASSERT_TRUE(launcher.spawn());

  const pid_t pid = test::pid_written_to(scratch.path() / "report");
  ASSERT_NE(pid, 0);
  EXPECT_TRUE(test::process_running(pid)) << "spawn returned while the terminal still runs";
  const auto lines = lines_of(scratch.path() / "report");
  EXPECT_EQ(lines, (std::vector<std::string>{std::to_string(pid), "--at=" + folder.string()}));
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  // The kernel reports the working directory with symbolic links resolved, so this comparison also
  // relies on the scratch path containing none.
  EXPECT_EQ(fs::read_symlink(proc / "cwd"), folder);
  for (const char* stream : {"0", "1", "2"}) EXPECT_EQ(fs::read_symlink(proc / "fd" / stream), "/dev/null") << stream;
  // A process whose group id equals its own id leads its own group, so a signal sent to the test's
  // group does not reach the terminal.
  EXPECT_EQ(::getpgid(pid), pid);

  std::ofstream(scratch.path() / "release").close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // An ended child keeps its /proc entry until its parent has waited for it. The entry's
  // disappearance therefore proves that it was reaped, not merely that it exited; the deadline
  // keeps a failure from hanging the test.
  while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(proc)) << "the ended terminal was left as a zombie";
}

TEST(TerminalLauncher, ReportsAProgramThatCannotStart) {
  test::TemporaryFolder scratch;
  TerminalLauncher launcher;
  // Custom programs are not looked up while resolving, so this one fails at the start itself,
  // giving spawn_failed and not not_found. Only the beginning of the message is compared, leaving
  // the reason after it open.
  launcher.working_dir(scratch.path()).preference({P::Custom{"pelmor-no-such-terminal {path}"}});
  auto spawned = launcher.spawn();
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().kind, LaunchErrorKind::spawn_failed);
  EXPECT_TRUE(display_text(spawned.error()).starts_with("Failed to open Terminal: ")) << display_text(spawned.error());
}

}  // namespace
}  // namespace pelmor::terminal
