// Reports what a fresh process makes of the git program, for the tests of the Flatpak forms: the
// backend choice happens once per process, so each case needs a process of its own.
// Usage: git_program_probe [configured-path]

#include <cstdio>
#include <string>

#include "git/git_error.h"
#include "git/git_program.h"
#include "git/git_runner.h"

int main(int argc, char** argv) {
  using namespace pelmor::git;
  if (argc > 1) set_configured_git_executable_path(argv[1]);
  const auto command = git_command_with_environment({{"GIT_TRACE2_EVENT", "P"}});
  for (const auto& argument : command.argv) std::printf("argv %s\n", argument.c_str());
  std::printf("active %s\n", resolve_active_git_executable_path().c_str());
  auto run = run_git({.kind = GitRunKind::requested, .arguments = {"status", "--short"}, .optional_locks = false});
  std::printf("run %s\n", run ? run->c_str() : display_text(run.error()).c_str());
  return 0;
}
