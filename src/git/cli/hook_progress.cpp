#include "hook_progress.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <ranges>

#include "git/failure_reason.h"
#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/network_run.h"
#include "git/operation_result.h"
#include "git/records/commit_output_capture.h"
#include "git/text_trim.h"
#include "git/url_redaction.h"
#include "support/process_runner.h"
#include "support/temporary_files.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// How often the trace is looked at while nothing is printed.
constexpr auto trace_interval = std::chrono::milliseconds(25);

// The run's trace file, created empty and only for us (mode 0600).
std::expected<support::TemporaryFile, GitError> create_trace_file(const fs::path& folder) {
  const auto failed = [&](const std::error_code& error) {
    return std::unexpected(
        io_error(fmt::format("cannot create a trace file in {}: {}", path_to_string(folder), error.message())));
  };
  auto file = support::TemporaryFile::create(folder, ".tmp");
  if (!file) return failed(file.error());
  if (auto closed = file->close(); !closed) return failed(closed.error());
  return std::move(*file);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A NUL would cut an argument short, and so change what git does.
bool arguments_are_sound(const GitStreamRun& run) {
  const auto pair_has_nul = [](const auto& pair) { return has_nul(pair.first) || has_nul(pair.second); };
  return std::ranges::none_of(run.arguments, has_nul) && !has_nul(run.working_directory.native()) &&
         std::ranges::none_of(run.environment, pair_has_nul);
}

// One run: follows the child's output and trace, and hands each event to the callback in an order
// the window can show as it is. A hook's start is in the trace before the hook runs, so reading the
// trace before handing over a piece of output gives every hook whose output that may be. A hook's
// exit is in the trace only after its last write, so an exit seen at one tick of the runner is
// reported at the next, when the runner has read everything written before the first.
class HookRunFollower {
 public:
  HookRunFollower(const fs::path& trace_file, const HookProgressCallback& progress)
      : trace_(trace_file), progress_(progress) {}

  void take(CommitOutputStream stream, std::string_view bytes) {
    report_starts();
    for (const CommitProgressEvent& event : capture_.feed(stream, bytes)) emit(event);
  }

  void tick() {
    for (std::size_t i : exits_seen_) report_finish(i);
    exits_seen_.clear();
    report_starts();
    for (std::size_t i = 0; i < finished_.size(); ++i) {
      if (!finished_[i] && runs().at(i).exit_code) exits_seen_.push_back(i);
    }
  }

  // After the run: what the output held back, and every exit the trace holds.
  void finish() {
    for (const CommitOutputStream stream : {CommitOutputStream::standard_output, CommitOutputStream::standard_error}) {
      for (const CommitProgressEvent& event : capture_.finish(stream)) emit(event);
    }
    report_starts();
    for (std::size_t i = 0; i < finished_.size(); ++i) {
      if (!finished_[i] && runs().at(i).exit_code) report_finish(i);
    }
  }

  const std::vector<HookRun>& runs() const { return trace_.runs(); }
  const CommitOutputCapture& capture() const { return capture_; }

 private:
  void emit(const CommitProgressEvent& event) {
    if (progress_) progress_(event);
  }

  void report_starts() {
    trace_.read();
    for (std::size_t i = finished_.size(); i < runs().size(); ++i) {
      emit({HookStartedEvent{.hook_name = runs().at(i).hook_name}});
      finished_.push_back(false);
    }
  }

  void report_finish(std::size_t i) {
    finished_[i] = true;
    const HookRun& run = runs().at(i);
    emit({HookFinishedEvent{.hook_name = run.hook_name, .exit_status = run.exit_code}});
  }

  HookTraceReader trace_;
  std::vector<bool> finished_;           // one per run reported as started
  std::vector<std::size_t> exits_seen_;  // runs whose exit the last tick saw, not yet reported
  CommitOutputCapture capture_;
  const HookProgressCallback& progress_;
};

// Where the trace file goes: the repository's Git directory, which the host's git can also write to
// when this program runs in a sandbox. A work tree's own ".git" folder is that directory in all but
// unusual set-ups, and still a folder git can write to in those; taking it saves a git run, a large
// part of a quick commit.
std::expected<fs::path, GitError> trace_folder(const fs::path& repository) {
  std::error_code error;
  fs::path dot_git = fs::absolute(repository / ".git", error);
  if (!error && fs::is_directory(dot_git, error)) return dot_git;
  auto output = run_git(
      {.kind = GitRunKind::read, .arguments = {"rev-parse", "--absolute-git-dir"}, .working_directory = repository});
  if (!output) return std::unexpected(std::move(output.error()));
  return fs::path(*output);
}

GitHookFailure failure_of(const HookCommandOutput& output, const HookRun& run, bool bypass_supported) {
  return {.hook_name = run.hook_name,
          .exit_status = run.exit_code,
          .output = output.output,
          .output_truncated = output.output_truncated,
          .bypass_supported = bypass_supported};
}

bool hook_run_failed(const HookRun& run) { return run.exit_code && *run.exit_code != 0; }

}  // namespace

std::expected<HookCommandOutput, GitError> run_git_with_hook_progress(const fs::path& repository,
                                                                      const GitArgumentList& args,
                                                                      const HookProgressCallback& progress,
                                                                      std::stop_token stop) {
  auto folder = trace_folder(repository);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto trace_file = create_trace_file(*folder);
  if (!trace_file) return std::unexpected(std::move(trace_file.error()));

  // The user's commit, merge or other run whose hooks the user follows.
  const GitStreamRun run{.kind = GitRunKind::requested,
                         .arguments = args,
                         .working_directory = repository,
                         .environment = {{"GIT_TRACE2_EVENT", trace_file->path().string()}}};
  if (!arguments_are_sound(run)) return std::unexpected(invalid_input("Git arguments cannot contain a NUL character"));

  HookRunFollower follower(trace_file->path(), progress);
  const support::StreamCallbacks callbacks{
      .on_stdout_chunk = [&](std::string_view bytes) { follower.take(CommitOutputStream::standard_output, bytes); },
      .on_stderr_chunk = [&](std::string_view bytes) { follower.take(CommitOutputStream::standard_error, bytes); },
      .on_tick = [&] { follower.tick(); },
      .tick_interval = trace_interval,
  };
  // The runner stops reading soon after git has exited, so a process that a hook left running with
  // git's pipes open cannot hold the run.
  auto ran = run_git_streaming(run, callbacks, std::move(stop));
  if (!ran && ran.error().kind == support::ProcessErrorKind::silent) {
    return std::unexpected(
        GitError{GitError::CommandFailed{.command = redact_url_passwords(fmt::format("git {}", fmt::join(args, " "))),
                                         .stderr_text = ran.error().message}});
  }
  if (!ran) return std::unexpected(git_error_from_process(ran.error()));
  follower.finish();

  const CommitOutputCapture& capture = follower.capture();
  HookCommandOutput result{.hook_runs = follower.runs(), .output_truncated = capture.truncated()};
  if (!trim(capture.text()).empty()) result.output = capture.text();
  if (ran->signal == 0) result.exit_code = ran->exit_code;
  result.signal = ran->signal;
  return result;
}

std::optional<GitHookFailure> hook_failure(const HookCommandOutput& output, std::string_view hook_name,
                                           bool bypass_supported) {
  for (const HookRun& run : output.hook_runs | std::views::reverse) {
    if (run.hook_name == hook_name && hook_run_failed(run)) return failure_of(output, run, bypass_supported);
  }
  return std::nullopt;
}

std::optional<GitHookFailure> latest_hook_failure(const HookCommandOutput& output,
                                                  const std::vector<std::string_view>& candidates,
                                                  const std::vector<std::string_view>& bypassable) {
  for (const HookRun& run : output.hook_runs | std::views::reverse) {
    if (!hook_run_failed(run) || std::ranges::find(candidates, run.hook_name) == candidates.end()) continue;
    return failure_of(output, run, std::ranges::find(bypassable, run.hook_name) != bypassable.end());
  }
  return std::nullopt;
}

GitHookAttemptResult<OperationResult> completed_hook_attempt(const fs::path& repository, std::string success_message,
                                                             const HookCommandOutput& output,
                                                             std::optional<GitHookFailure> warning) {
  return {GitHookAttemptCompleted<OperationResult>{
      .result = operation_result(std::move(success_message), output.output.value_or(""), repository),
      .hook_warning = std::move(warning),
      .output_truncated = output.output_truncated}};
}

GitError hook_command_failed(const GitArgumentList& args, const HookCommandOutput& output) {
  // Both streams are in the capture already, in the order git wrote them.
  return {GitError::CommandFailed{
      .command = redact_url_passwords(fmt::format("git {}", fmt::join(args, " "))),
      .stderr_text = redact_url_passwords(failure_reason(output.output.value_or(""), "", output.signal)),
      .status = output.exit_code,
  }};
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> push_hook_operation(
    const fs::path& repository, const GitArgumentList& args, std::string success_message, bool bypass_hooks,
    const HookProgressCallback& progress) {
  GitArgumentList run_args = args;
  if (bypass_hooks)
    run_args.insert(run_args.begin() + std::min<std::ptrdiff_t>(1, std::ssize(run_args)), "--no-verify");
  auto output = run_git_with_hook_progress(repository, run_args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto rejection = hook_failure(*output, "pre-push", true))
    return GitHookAttemptResult<OperationResult>{*rejection};
  if (!output->succeeded()) return std::unexpected(hook_command_failed(run_args, *output));
  return completed_hook_attempt(repository, std::move(success_message), *output, std::nullopt);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> completed_hook_operation(
    const fs::path& repository, const GitArgumentList& args, std::string success_message,
    const HookProgressCallback& progress) {
  auto output = run_git_with_hook_progress(repository, args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  std::optional<GitHookFailure> warning = hook_failure(*output, "post-checkout", false);
  if (!output->succeeded() && !warning) return std::unexpected(hook_command_failed(args, *output));
  return completed_hook_attempt(repository, std::move(success_message), *output, std::move(warning));
}

}  // namespace pelmor::git
