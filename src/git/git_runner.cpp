#include "git_runner.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "error_interpretation.h"
#include "failure_reason.h"
#include "git_program.h"
#include "network_run.h"
#include "repository_programs.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"
#include "text_trim.h"
#include "transport_settings.h"
#include "url_redaction.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::string command_text(const GitArgumentList& args) {
  return redact_url_passwords(fmt::format("git {}", fmt::join(args, " ")));
}

GitError command_failed(const GitRun& run, const support::ProcessOutput& output) {
  // A bytes run's output is data (NUL-separated names, file contents), never a reason.
  const std::string written = run.output == GitOutputForm::bytes ? std::string() : output.stdout_text();
  std::string trimmed = redact_url_passwords(failure_reason(output.stderr_text(), written, output.signal));
  if (gave_up_waiting(trimmed) && talks_to_remote(run.arguments)) {
    trimmed = remote_did_not_answer_text(run.arguments, run.working_directory) + "\n" + trimmed;
  }
  return {GitError::CommandFailed{
      .command = command_text(run.arguments),
      .stderr_text = run.authentication_hint ? append_auth_help(trimmed) : trimmed,
      .status = output.signal == 0 ? std::optional<std::int32_t>(output.exit_code) : std::nullopt,
  }};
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

EnvironmentPairs kind_environment(GitRunKind kind, const fs::path& working_directory,
                                  const std::optional<ReadPrograms>& shared_programs) {
  if (kind == GitRunKind::requested)
    return shared_programs ? read_environment(*shared_programs) : requested_run_environment(working_directory);
  // A read never rewrites the index, which would start the post-index-change hook.
  EnvironmentPairs pairs = {{"GIT_OPTIONAL_LOCKS", "0"}};
  const EnvironmentPairs off = read_environment(shared_programs ? *shared_programs : read_programs(working_directory));
  pairs.insert(pairs.end(), off.begin(), off.end());
  return pairs;
}

// Whether `arguments` name a git command that starts no program a configuration names, whatever
// it says: it converts no work-tree content (no filter), writes no diff (no textconv or external
// diff), checks no signature and fires no hook. Such a read needs no look-up: the settings every
// read gets (the fsmonitor hook off among them) are enough.
bool starts_no_configured_program(const GitArgumentList& arguments) {
  static constexpr std::string_view plain_verbs[] = {"rev-parse",    "config",     "show-ref", "check-ref-format",
                                                     "symbolic-ref", "merge-base", "ls-tree",  "rev-list",
                                                     "for-each-ref", "cat-file"};
  std::size_t at = 0;
  while (at + 1 < arguments.size() && (arguments[at] == "-c" || arguments[at] == "-C")) at += 2;
  if (at >= arguments.size() ||
      std::ranges::find(plain_verbs, std::string_view(arguments[at])) == std::end(plain_verbs))
    return false;
  // cat-file converts content as a work-tree file would be with these.
  return std::ranges::none_of(arguments, [](const std::string& argument) {
    return argument.starts_with("--textconv") || argument.starts_with("--filters") || argument == "--show-signature";
  });
}

// The process of a run of `kind` in `working_directory` with `pairs` added. `shared_programs`,
// when given, are the settings of the run's kind already looked up.
support::ProcessOptions git_process(GitRunKind kind, const fs::path& working_directory,
                                    const EnvironmentPairs& pairs = {},
                                    const std::optional<ReadPrograms>& shared_programs = {}) {
  EnvironmentPairs all = pairs;
  const EnvironmentPairs rule = kind_environment(kind, working_directory, shared_programs);
  all.insert(all.end(), rule.begin(), rule.end());
  support::ProcessOptions command = git_command_with_environment(all);
  command.working_directory = working_directory;
  return command;
}

support::ProcessOptions stream_process(const GitStreamRun& run) {
  support::ProcessOptions command = git_process(run.kind, run.working_directory, run.environment, run.shared_programs);
  command.argv.insert(command.argv.end(), run.arguments.begin(), run.arguments.end());
  command.stdin_bytes = run.standard_input;
  command.stdout_limit = run.stdout_limit;
  command.discard_stderr = run.discard_stderr;
  bound_network_waits(command, command.argv.size() - run.arguments.size());
  return command;
}

template <typename Callbacks, typename Runner>
std::expected<support::ProcessOutput, support::ProcessError> run_stream(const GitStreamRun& run,
                                                                        const Callbacks& callbacks,
                                                                        std::stop_token stop, Runner runner) {
  const support::ProcessOptions command = stream_process(run);
  auto output = runner(command, callbacks, std::move(stop));
  if (!output && output.error().kind == support::ProcessErrorKind::silent) {
    output.error().message = remote_did_not_answer_text(run.arguments, run.working_directory, command.silence_limit);
  }
  return output;
}

}  // namespace

std::expected<support::ProcessOutput, support::ProcessError> run_git_streaming(
    const GitStreamRun& run, const support::StreamCallbacks& callbacks, std::stop_token stop) {
  return run_stream(run, callbacks, std::move(stop), support::run_process_streaming);
}

std::expected<support::ProcessOutput, support::ProcessError> run_git_by_lines(const GitStreamRun& run,
                                                                              const support::LineCallbacks& callbacks,
                                                                              std::stop_token stop) {
  return run_stream(run, callbacks, std::move(stop), support::run_process_by_lines);
}

std::expected<std::unique_ptr<support::PacedProcess>, support::ProcessError> start_git_paced(const GitStreamRun& run,
                                                                                             std::size_t error_limit) {
  return support::start_process_paced(stream_process(run), error_limit);
}

std::expected<GitRunEnd, GitError> run_git_to_end(const GitRun& run) {
  // Handed over as pairs, so that they also reach the host's git in the Flatpak host form.
  // The output is taken whole: git buffers it instead of flushing after every record, which costs a
  // write (and a wake-up of this side) per commit once the output is a pipe.
  EnvironmentPairs pairs = {{"GIT_FLUSH", "0"}};
  if (!run.optional_locks) pairs.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  if (!run.index_file.empty()) pairs.emplace_back("GIT_INDEX_FILE", run.index_file.string());
  pairs.insert(pairs.end(), run.environment.begin(), run.environment.end());
  // A run stopped before it starts looks nothing up: no git at all is to start for it.
  const bool stopped = run.stop.stop_requested();
  const bool plain =
      run.kind == GitRunKind::read && !run.shared_programs && (stopped || starts_no_configured_program(run.arguments));
  // A read that talks to a remote (the automatic fetch) reaches it only as the user's and the
  // system's configuration say.
  const bool remote_read = !stopped && run.kind == GitRunKind::read && talks_to_remote(run.arguments);
  if (remote_read) {
    auto key = repository_transport_key(run.working_directory);
    if (!key) return std::unexpected(std::move(key.error()));
    if (*key) return std::unexpected(remote_read_refusal(**key));
  }
  std::optional<ReadPrograms> programs = run.kind == GitRunKind::requested ? std::nullopt : run.shared_programs;
  if (plain) programs = read_programs_from_listing({});
  if (stopped && run.kind == GitRunKind::requested) programs = requested_programs_from_listings({}, {});
  support::ProcessOptions command = git_process(run.kind, run.working_directory, pairs, programs);
  if (remote_read) command.argv.insert(command.argv.end(), remote_read_overrides.begin(), remote_read_overrides.end());
  command.argv.insert(command.argv.end(), run.arguments.begin(), run.arguments.end());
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

// Starts `command` detached, its streams on the null device; the child reaper reaps it.
// `label` names it in the line written to standard error should waiting for it fail.
static std::expected<void, GitError> spawn_command_and_reap(const support::ProcessOptions& command, std::string label) {
  auto started = support::spawn_detached(command, std::move(label));
  if (!started) return std::unexpected(git_error_from_process(started.error()));
  return {};
}

std::expected<void, GitError> spawn_git_with_overrides(const GitArgumentList& overrides, const GitArgumentList& args,
                                                       const fs::path& working_directory) {
  GitArgumentList all = overrides;
  all.insert(all.end(), args.begin(), args.end());
  support::ProcessOptions command = git_process(GitRunKind::requested, working_directory);
  command.argv.insert(command.argv.end(), all.begin(), all.end());
  return spawn_command_and_reap(command, command_text(args));
}

std::optional<std::string> try_rev_parse(const fs::path& working_directory, std::string_view revision) {
  // Plain rev-parse takes no --end-of-options, so a revision that looks like an option is refused.
  auto args = GitArguments({"rev-parse"}).add_name("Revision", revision).build();
  if (!args) return std::nullopt;
  auto output = run_git({.kind = GitRunKind::read, .arguments = *args, .working_directory = working_directory});
  if (!output) return std::nullopt;
  const std::string_view trimmed = trim(*output);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace pelmor::git
