#include "hook_progress.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ranges>

#include "file_io.h"
#include "git/records/commit_output_capture.h"
#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/operation_result.h"
#include "support/glib_handles.h"
#include "git/text_trim.h"
#include "git/url_redaction.h"

namespace pelmor::git {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How often the trace and the child are looked at while nothing is printed.
constexpr auto poll_interval = std::chrono::milliseconds(25);
// How long output is still read once git has exited: a well-behaved run has closed its pipes by then.
constexpr auto exit_grace = std::chrono::milliseconds(500);
constexpr std::size_t read_size = 4096;
// Reads per stream between two looks at the trace, so that a flood of output cannot hold back the
// hook events.
constexpr int reads_per_pass = 64;

using support::GErrorPtr;
using support::GObjectPtr;

// The run's trace file, created empty and only for us (mode 0600).
std::expected<ScopedFile, GitError> create_trace_file(const fs::path& folder) {
  std::string pattern = (folder / ".tmpXXXXXX").string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(
        io_error(fmt::format("cannot create a trace file in {}: {}", path_to_string(folder), std::strerror(errno))));
  }
  ::close(fd);
  return ScopedFile(fs::path(pattern));
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A NUL would cut an argument short, and so change what git does.
bool command_is_sound(const support::ProcessOptions& command) {
  const auto pair_has_nul = [](const auto& pair) { return has_nul(pair.first) || has_nul(pair.second); };
  return std::ranges::none_of(command.argv, has_nul) && !has_nul(command.working_directory.native()) &&
         std::ranges::none_of(command.environment, pair_has_nul);
}

std::expected<GObjectPtr<GSubprocess>, GitError> start(const support::ProcessOptions& command) {
  if (!command_is_sound(command)) return std::unexpected(invalid_input("Git arguments cannot contain a NUL character"));
  // Without a stdin flag GLib connects the child's input to the null device.
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  g_subprocess_launcher_set_cwd(launcher.get(), command.working_directory.c_str());
  for (const auto& name : command.unset_environment) g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
  for (const auto& [name, value] : command.environment) {
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  }
  std::vector<const char*> argv;
  for (const auto& argument : command.argv) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> child(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &raw_error));
  if (child) return child;
  const GErrorPtr error(raw_error);
  const bool missing = g_error_matches(error.get(), G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT) ||
                       g_error_matches(error.get(), G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES);
  return std::unexpected(git_error_from_process(
      {missing ? support::ProcessErrorKind::not_found : support::ProcessErrorKind::start_failed,
       fmt::format("cannot run \"{}\": {}", command.argv.front(), error->message)}));
}

int pipe_fd(GInputStream* stream) {
  const int fd = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(stream));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// One read from a pipe, or the end of its stream.
struct Chunk {
  CommitOutputStream stream;
  std::string bytes;
  bool ended = false;  // the stream has nothing more after `bytes`
};

struct OutputPipe {
  int fd;
  CommitOutputStream stream;
  bool open = true;

  // Reads what the pipe holds now, up to reads_per_pass chunks; true when it was emptied or ended.
  // A read error ends the stream as its end would.
  bool drain(std::vector<Chunk>& chunks) {
    for (int reads = 0; open && reads < reads_per_pass; ++reads) {
      std::array<char, read_size> buffer;
      const ssize_t count = ::read(fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return true;
      if (count <= 0) {
        open = false;
        chunks.push_back({.stream = stream, .ended = true});
        return true;
      }
      chunks.push_back({.stream = stream, .bytes = std::string(buffer.data(), static_cast<std::size_t>(count))});
    }
    return !open;
  }
};

// One run: follows the child's pipes and trace, and hands each event to the callback in an order
// the window can show as it is. A hook's start is in the trace before the hook runs, so reading the
// trace after the output gives every hook whose output was read. A hook's exit is in the trace only
// after its last write, so an exit is reported once the pipes have been emptied after it was seen.
class HookRunFollower {
 public:
  HookRunFollower(const fs::path& trace_file, const HookProgressCallback& progress)
      : trace_(trace_file), progress_(progress) {}

  // One pass: the pipes as far as they go, then the trace. True when every pipe was emptied.
  bool pass(std::array<OutputPipe, 2>& pipes) {
    std::vector<std::size_t> exits_seen;
    for (std::size_t i = 0; i < finished_.size(); ++i) {
      if (!finished_[i] && runs().at(i).exit_code) exits_seen.push_back(i);
    }
    std::vector<Chunk> chunks;
    bool emptied = true;
    for (OutputPipe& pipe : pipes) emptied = pipe.drain(chunks) && emptied;
    report_starts();
    for (Chunk& chunk : chunks) {
      for (const CommitProgressEvent& event : capture_.feed(chunk.stream, chunk.bytes)) emit(event);
      if (!chunk.ended) continue;
      for (const CommitProgressEvent& event : capture_.finish(chunk.stream)) emit(event);
    }
    if (emptied) {
      for (std::size_t i : exits_seen) report_finish(i);
    }
    return emptied;
  }

  // After the last pass: every exit the trace holds.
  void finish() {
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
  std::vector<bool> finished_;  // one per run reported as started
  CommitOutputCapture capture_;
  const HookProgressCallback& progress_;
};

// Waits until a pipe has something, or `timeout` has passed.
std::expected<void, GitError> wait_for_output(const std::array<OutputPipe, 2>& pipes, Clock::duration timeout) {
  std::array<pollfd, 2> watched{};
  for (std::size_t i = 0; i < pipes.size(); ++i) watched[i] = {pipes[i].open ? pipes[i].fd : -1, POLLIN, 0};
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(timeout, Clock::duration::zero()));
  if (::poll(watched.data(), watched.size(), static_cast<int>(milliseconds.count())) < 0 && errno != EINTR) {
    return std::unexpected(io_error(fmt::format("cannot wait for git's output: {}", std::strerror(errno))));
  }
  return {};
}

// GSubprocess forgets the process id once the child has been reaped.
bool has_exited(GSubprocess* child) { return g_subprocess_get_identifier(child) == nullptr; }

// Where the trace file goes: the repository's Git directory, which the host's git can also write to
// when this program runs in a sandbox. A work tree's own ".git" folder is that directory in all but
// unusual set-ups, and still a folder git can write to in those; taking it saves a git run, a large
// part of a quick commit.
std::expected<fs::path, GitError> trace_folder(const fs::path& repository) {
  std::error_code error;
  fs::path dot_git = fs::absolute(repository / ".git", error);
  if (!error && fs::is_directory(dot_git, error)) return dot_git;
  auto output = run_git({.arguments = {"rev-parse", "--absolute-git-dir"}, .working_directory = repository});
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

bool failed(const HookRun& run) { return run.exit_code && *run.exit_code != 0; }

GitHookAttemptResult<OperationResult> completed(const fs::path& repository, std::string success_message,
                                                const HookCommandOutput& output,
                                                std::optional<GitHookFailure> warning) {
  return {GitHookAttemptCompleted<OperationResult>{
      .result = operation_result(std::move(success_message), output.output.value_or(""), repository),
      .hook_warning = std::move(warning),
      .output_truncated = output.output_truncated}};
}

}  // namespace

std::expected<HookCommandOutput, GitError> run_git_with_hook_progress(const fs::path& repository,
                                                                      const GitArgumentList& args,
                                                                      const HookProgressCallback& progress) {
  auto folder = trace_folder(repository);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto trace_file = create_trace_file(*folder);
  if (!trace_file) return std::unexpected(std::move(trace_file.error()));

  support::ProcessOptions command = git_command_with_environment({{"GIT_TRACE2_EVENT", trace_file->path().string()}});
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.working_directory = repository;
  auto child = start(command);
  if (!child) return std::unexpected(std::move(child.error()));

  std::array<OutputPipe, 2> pipes{
      OutputPipe{pipe_fd(g_subprocess_get_stdout_pipe(child->get())), CommitOutputStream::standard_output},
      OutputPipe{pipe_fd(g_subprocess_get_stderr_pipe(child->get())), CommitOutputStream::standard_error}};
  HookRunFollower follower(trace_file->path(), progress);
  std::optional<Clock::time_point> give_up_at;
  for (;;) {
    const bool emptied = follower.pass(pipes);
    const bool pipes_open = pipes[0].open || pipes[1].open;
    if (!pipes_open) break;
    if (!give_up_at && has_exited(child->get())) give_up_at = Clock::now() + exit_grace;
    if (give_up_at && Clock::now() >= *give_up_at) break;
    if (!emptied) continue;
    const Clock::duration timeout = give_up_at ? std::min<Clock::duration>(poll_interval, *give_up_at - Clock::now())
                                               : Clock::duration(poll_interval);
    if (auto waited = wait_for_output(pipes, timeout); !waited) return std::unexpected(std::move(waited.error()));
  }
  // With its pipes closed, git has ended or is about to.
  g_subprocess_wait(child->get(), nullptr, nullptr);
  follower.finish();

  const CommitOutputCapture& capture = follower.capture();
  HookCommandOutput result{.hook_runs = follower.runs(), .output_truncated = capture.truncated()};
  if (!trim(capture.text()).empty()) result.output = capture.text();
  if (g_subprocess_get_if_exited(child->get())) result.exit_code = g_subprocess_get_exit_status(child->get());
  return result;
}

std::optional<GitHookFailure> hook_failure(const HookCommandOutput& output, std::string_view hook_name,
                                           bool bypass_supported) {
  for (const HookRun& run : output.hook_runs | std::views::reverse) {
    if (run.hook_name == hook_name && failed(run)) return failure_of(output, run, bypass_supported);
  }
  return std::nullopt;
}

std::optional<GitHookFailure> latest_hook_failure(const HookCommandOutput& output,
                                                  const std::vector<std::string_view>& candidates,
                                                  const std::vector<std::string_view>& bypassable) {
  for (const HookRun& run : output.hook_runs | std::views::reverse) {
    if (!failed(run) || std::ranges::find(candidates, run.hook_name) == candidates.end()) continue;
    return failure_of(output, run, std::ranges::find(bypassable, run.hook_name) != bypassable.end());
  }
  return std::nullopt;
}

GitError hook_command_failed(const GitArgumentList& args, const HookCommandOutput& output) {
  return {GitError::CommandFailed{
      .command = redact_url_passwords(fmt::format("git {}", fmt::join(args, " "))),
      .stderr_text = redact_url_passwords(output.output.value_or("")),
      .status = output.exit_code,
  }};
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> push_hook_operation(
    const fs::path& repository, const GitArgumentList& args, std::string success_message, bool bypass_hooks,
    const HookProgressCallback& progress) {
  GitArgumentList run_args = args;
  if (bypass_hooks) run_args.insert(run_args.begin() + std::min<std::ptrdiff_t>(1, std::ssize(run_args)), "--no-verify");
  auto output = run_git_with_hook_progress(repository, run_args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto rejection = hook_failure(*output, "pre-push", true)) return GitHookAttemptResult<OperationResult>{*rejection};
  if (!output->succeeded()) return std::unexpected(hook_command_failed(run_args, *output));
  return completed(repository, std::move(success_message), *output, std::nullopt);
}

std::expected<GitHookAttemptResult<OperationResult>, GitError> completed_hook_operation(
    const fs::path& repository, const GitArgumentList& args, std::string success_message,
    const HookProgressCallback& progress) {
  auto output = run_git_with_hook_progress(repository, args, progress);
  if (!output) return std::unexpected(std::move(output.error()));
  std::optional<GitHookFailure> warning = hook_failure(*output, "post-checkout", false);
  if (!output->succeeded() && !warning) return std::unexpected(hook_command_failed(args, *output));
  return completed(repository, std::move(success_message), *output, std::move(warning));
}

}  // namespace pelmor::git
