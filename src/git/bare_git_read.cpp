/*
 * Runs one git command to its end and gives back its raw standard output or a GitError. The
 * command starts from the fixed environment, takes the working folder and arguments, and its
 * outcome is then sorted into three cases: not started, failed, or accepted.
 */
#include "bare_git_read.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "failure_reason.h"
#include "support/process_runner.h"
#include "url_redaction.h"

namespace pelmor::git {

std::expected<std::string, GitError> bare_git_read(const std::filesystem::path& working_directory,
                                                   const GitArgumentList& arguments, const EnvironmentPairs& pairs,
                                                   const std::vector<int>& allowed_exit_codes) {
  // The output is taken whole, so git need not flush after every record.
  EnvironmentPairs all = {{"GIT_FLUSH", "0"}};
  all.insert(all.end(), pairs.begin(), pairs.end());
  support::ProcessOptions command = git_command_with_environment(all);
  command.working_directory = working_directory;
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  auto output = support::run_process(command);
  if (!output) return std::unexpected(git_error_from_process(output.error()));
  // With allowed codes {1}, exit code 1 returns the output as 0 does, while 128 fails with status
  // 128.
  const bool allowed =
      output->exit_code == 0 || std::ranges::find(allowed_exit_codes, output->exit_code) != allowed_exit_codes.end();
  if (output->signal != 0 || !allowed) {
    // Arguments and git's messages can both quote a remote's URL, so both are redacted. An end by
    // signal carries no status.
    return std::unexpected(GitError{GitError::CommandFailed{
        .command = redact_url_passwords(fmt::format("git {}", fmt::join(arguments, " "))),
        .stderr_text = redact_url_passwords(failure_reason(output->stderr_text(), {}, output->signal)),
        .status = output->signal == 0 ? std::optional<std::int32_t>(output->exit_code) : std::nullopt,
    }});
  }
  return std::move(output->stdout_bytes);
}

}  // namespace pelmor::git
