// xterm started exactly as the registry builds its command line, on a private X display: the
// wrapper script must leave an interactive shell in the folder under Debian's /bin/sh (dash).

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "cli_test_support.h"
#include "support/process_runner.h"
#include "temporary_folder.h"
#include "terminal/terminal_launcher.h"

namespace pelmor::terminal {
namespace {

namespace fs = std::filesystem;

bool on_path(const std::string& program) {
  const auto found = support::run_process({.argv = {"sh", "-c", "command -v \"$1\" >/dev/null", "sh", program}});
  return found && found->succeeded();
}

// Xvfb on a display number it picks itself and prints; killed with its group when dropped.
struct PrivateDisplay {
  std::unique_ptr<support::PacedProcess> server;
  std::string name;
};

std::expected<PrivateDisplay, std::string> start_private_display() {
  auto server = support::start_process_paced(
      {.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-auth", "/dev/null"}},
      4096);
  if (!server) return std::unexpected("Xvfb did not start");
  std::string number;
  std::array<char, 16> buffer{};
  while (number.find('\n') == std::string::npos) {
    const auto read = (*server)->read_output(buffer);
    if (!read || *read == 0) return std::unexpected("Xvfb printed no display number");
    number.append(buffer.data(), *read);
  }
  number.erase(number.find('\n'));
  return PrivateDisplay{std::move(*server), ":" + number};
}

std::string read_when_written(const fs::path& file) {
  for (int attempt = 0; attempt < 6000 && !fs::exists(file); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream input(file);
  std::stringstream text;
  text << input.rdbuf();
  return text.str();
}

TEST(XtermSmoke, WrapperLeavesAnInteractiveShellInTheFolder) {
  if (!on_path("xterm") || !on_path("Xvfb")) GTEST_SKIP() << "xterm and Xvfb are needed (scripts/install-deps.sh)";
  auto display = start_private_display();
  ASSERT_TRUE(display) << display.error();

  test::TemporaryFolder scratch;
  const fs::path folder = scratch.path() / "a repo $HOME 'x'";
  fs::create_directory(folder);
  const fs::path report = scratch.path() / "shell-report";
  // dash reads $ENV only when it starts interactive: the file says where that shell is, then ends
  // it, and xterm with it. xterm keeps SHELL only when /etc/shells lists it, as it does /bin/sh.
  const fs::path startup = scratch.path() / "interactive-startup";
  std::ofstream(startup) << "pwd -P > '" << report.string() << ".tmp'\nmv '" << report.string() << ".tmp' '"
                         << report.string() << "'\nexit\n";
  test::ScopedVariable shown_on("DISPLAY", display->name);
  test::ScopedVariable user_shell("SHELL", "/bin/sh");
  test::ScopedVariable interactive_startup("ENV", startup.string());
  test::ScopedVariable home("HOME", scratch.path().string());

  TerminalLauncher launcher;
  launcher.working_dir(folder).preference({TerminalPreference::Id{"xterm"}});
  auto resolved = launcher.resolve();
  ASSERT_TRUE(resolved) << display_text(resolved.error());
  EXPECT_EQ(resolved->program, "xterm");
  ASSERT_TRUE(launcher.spawn());

  EXPECT_EQ(read_when_written(report), fs::canonical(folder).string() + "\n");
}

}  // namespace
}  // namespace pelmor::terminal
