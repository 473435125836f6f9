#include "git_runner.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "error_interpretation.h"
#include "git_program.h"
#include "network_run.h"
#include "repository_programs.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"
#include "text_trim.h"
#include "url_redaction.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::string command_text(const GitArgumentList& args) {
  return redact_url_passwords(fmt::format("git {}", fmt::join(args, " ")));
}

GitError command_failed(const GitRun& run, const support::ProcessOutput& output) {
  const std::string errors = output.stderr_text();
  std::string trimmed = redact_url_passwords(trim(errors));
  if (gave_up_waiting(trimmed) && talks_to_remote(run.arguments)) {
    trimmed = remote_did_not_answer_text(run.arguments, run.working_directory) + "\n" + trimmed;
  }
  return {GitError::CommandFailed{
      .command = command_text(run.arguments),
      .stderr_text = run.authentication_hint ? append_auth_help(trimmed) : trimmed,
      .status = output.signal == 0 ? std::optional<std::int32_t>(output.exit_code) : std::nullopt,
  }};
}

support::ProcessOptions git_command(const EnvironmentPairs& pairs, const GitArgumentList& args,
                                    const fs::path& working_directory) {
  support::ProcessOptions command = git_command_with_environment(pairs);
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.working_directory = working_directory;
  return command;
}

std::expected<support::ProcessOutput, GitError> run_to_end(const GitRun& run, const support::ProcessOptions& command) {
  auto output = support::run_process(command, run.stop);
  if (!output && output.error().kind == support::ProcessErrorKind::silent) {
    return std::unexpected(GitError{GitError::CommandFailed{
        .command = command_text(run.arguments),
        .stderr_text = remote_did_not_answer_text(run.arguments, run.working_directory, command.silence_limit)}});
  }
  if (!output) return std::unexpected(git_error_from_process(output.error()));
  return std::move(*output);
}

}  // namespace

std::expected<GitRunEnd, GitError> run_git_to_end(const GitRun& run) {
  // Handed over as pairs, so that they also reach the host's git in the Flatpak host form.
  EnvironmentPairs pairs;
  // A read never rewrites the index, which would start the post-index-change hook.
  if (!run.optional_locks || run.read) pairs.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  if (!run.index_file.empty()) pairs.emplace_back("GIT_INDEX_FILE", run.index_file.string());
  const EnvironmentPairs off =
      !run.read ? requested_run_environment()
                : read_environment(run.shared_programs ? *run.shared_programs : read_programs(run.working_directory));
  pairs.insert(pairs.end(), off.begin(), off.end());
  support::ProcessOptions command = git_command(pairs, run.arguments, run.working_directory);
  command.stdin_bytes = run.standard_input;
  bound_network_waits(command, command.argv.size() - run.arguments.size());
  auto output = run_to_end(run, command);
  if (!output) return std::unexpected(std::move(output.error()));
  const auto& allowed_codes = run.allowed_exit_codes;
  const bool allowed_code =
      output->exit_code == 0 || std::ranges::find(allowed_codes, output->exit_code) != allowed_codes.end();
  if (output->signal != 0 || !allowed_code) return std::unexpected(command_failed(run, *output));
  GitRunEnd end{.exit_code = output->exit_code};
  if (output->exit_code != 0) end.refusal = command_failed(run, *output);
  switch (run.output) {
    case GitOutputForm::text:
      end.output = std::string(trim_line_ends(output->stdout_text()));
      break;
    case GitOutputForm::trimmed_text:
      end.output = std::string(trim_end(output->stdout_text()));
      break;
    case GitOutputForm::bytes:
      end.output = std::move(output->stdout_bytes);
      break;
  }
  return end;
}

std::expected<std::string, GitError> run_git(const GitRun& run) {
  auto end = run_git_to_end(run);
  if (!end) return std::unexpected(std::move(end.error()));
  return std::move(end->output);
}

std::expected<std::string, GitError> run_git_with_pathspec_file(GitRun run, const std::vector<std::string>& paths,
                                                                const fs::path& folder) {
  if (std::ranges::any_of(paths, [](const std::string& path) { return path.find('\0') != std::string::npos; })) {
    return std::unexpected(invalid_input("Path cannot contain a NUL character"));
  }
  const fs::path place = folder.empty() ? support::temporary_directory() : folder;
  auto file = support::TemporaryFile::create(place, "pelmor-pathspec-");
  if (!file) {
    const std::string pattern = (place / "pelmor-pathspec-XXXXXX").string();
    return std::unexpected(io_error(fmt::format("cannot create {}: {}", pattern, file.error().message())));
  }
  std::string contents;
  for (const auto& pathspec : selected_literal_pathspecs(paths)) {
    contents += pathspec;
    contents += '\0';
  }
  if (auto written = file->write(contents); !written) {
    return std::unexpected(
        io_error(fmt::format("cannot write {}: {}", file->path().string(), written.error().message())));
  }
  run.arguments.push_back("--pathspec-from-file=" + file->path().string());
  run.arguments.emplace_back("--pathspec-file-nul");
  return run_git(run);
}

std::expected<void, GitError> spawn_git_with_overrides(const GitArgumentList& overrides, const GitArgumentList& args,
                                                       const fs::path& working_directory) {
  GitArgumentList all = overrides;
  all.insert(all.end(), args.begin(), args.end());
  return spawn_command_and_reap(git_command({}, all, working_directory), command_text(args));
}

std::expected<void, GitError> spawn_command_and_reap(const support::ProcessOptions& command, std::string label) {
  auto started = support::spawn_detached(command, std::move(label));
  if (!started) return std::unexpected(git_error_from_process(started.error()));
  return {};
}

std::optional<std::string> try_rev_parse(const fs::path& working_directory, std::string_view revision) {
  // Plain rev-parse takes no --end-of-options, so a revision that looks like an option is refused.
  auto args = GitArguments({"rev-parse"}).add_name("Revision", revision).build();
  if (!args) return std::nullopt;
  auto output = run_git({.arguments = *args, .working_directory = working_directory});
  if (!output) return std::nullopt;
  const std::string_view trimmed = trim(*output);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace pelmor::git
