#include "process_runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "glib_handles.h"
#include "utf8_decoder.h"

namespace pelmor::support {

namespace {

// Time a process group gets to end after SIGTERM (Git removes its lock files then) before SIGKILL.
constexpr auto terminate_grace = std::chrono::seconds(2);
// Time the group gets to disappear after SIGKILL, so no member is left when the caller goes on.
constexpr auto kill_grace = std::chrono::seconds(2);
constexpr std::size_t chunk_size = 64 * 1024;

// The pollable descriptor of a GCancellable, released with it.
class CancellableFd {
 public:
  explicit CancellableFd(GCancellable* cancellable)
      : cancellable_(cancellable), fd_(g_cancellable_get_fd(cancellable)) {}
  ~CancellableFd() {
    if (fd_ >= 0) g_cancellable_release_fd(cancellable_);
  }
  CancellableFd(const CancellableFd&) = delete;
  CancellableFd& operator=(const CancellableFd&) = delete;
  int get() const { return fd_; }

 private:
  GCancellable* cancellable_;
  int fd_;
};

ProcessError make_error(ProcessErrorKind kind, const ProcessOptions& options, std::string_view what) {
  const std::string program = options.argv.empty() ? std::string() : options.argv.front();
  return {kind, fmt::format("cannot run \"{}\": {}", program, what)};
}

ProcessError cancelled_error(const ProcessOptions& options) {
  return {ProcessErrorKind::cancelled, fmt::format("\"{}\" was cancelled", options.argv.front())};
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A NUL would silently cut an argument or variable short and so change what the child does.
std::optional<std::string> options_problem(const ProcessOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return "no program given";
  for (const auto& argument : options.argv) {
    if (has_nul(argument)) return "an argument contains a NUL byte";
  }
  if (has_nul(options.working_directory.native())) return "the working folder contains a NUL byte";
  auto bad_name = [](std::string_view name) {
    return name.empty() || name.find('=') != std::string_view::npos || has_nul(name);
  };
  for (const auto& [name, value] : options.environment) {
    if (bad_name(name)) return fmt::format("invalid environment variable name \"{}\"", name);
    if (has_nul(value)) return fmt::format("environment variable {} contains a NUL byte", name);
  }
  for (const auto& name : options.unset_environment) {
    if (bad_name(name)) return fmt::format("invalid environment variable name \"{}\"", name);
  }
  return std::nullopt;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end this whole program. The
// signal is thread-directed, so blocking it on this thread for the write and taking back the one
// the write raised leaves every other thread and the program's own signal setup alone.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = write(fd, data, size);
  const int saved_errno = errno;
  if (written < 0 && saved_errno == EPIPE && !already_pending) {
    const timespec no_wait{};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved_errno;
  return written;
}

// True while a process of the group is alive. kill(-pgid, 0) alone also counts zombies, which stay
// for good under an init that does not reap orphans, so members are then looked up in /proc.
bool group_has_live_member(pid_t pgid) {
  if (kill(-pgid, 0) != 0) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(it->path() / "stat");
    std::string line;
    if (!std::getline(stat_file, line)) continue;
    const auto command_end = line.rfind(')');
    if (command_end == std::string::npos) continue;
    std::istringstream fields(line.substr(command_end + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    if (!(fields >> state >> parent >> group)) continue;
    if (group == pgid && state != 'Z' && state != 'X') return true;
  }
  return error.value() != 0;
}

bool wait_for_group_end(pid_t pgid, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (group_has_live_member(pgid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The child leads its own process group, so this also reaches the processes it started.
void end_process_group(GSubprocess* child, pid_t pgid) {
  // Once the leader is reaped and no member is left, the group id may be reused: leave it alone.
  // (pgid 0 would be our own group.)
  if (pgid > 0 && (g_subprocess_get_identifier(child) != nullptr || group_has_live_member(pgid))) {
    kill(-pgid, SIGTERM);
    if (!wait_for_group_end(pgid, terminate_grace)) {
      kill(-pgid, SIGKILL);
      wait_for_group_end(pgid, kill_grace);
    }
  }
  g_subprocess_wait(child, nullptr, nullptr);
}

// One of the child's output pipes and where its bytes go: a buffer, or a line callback.
class OutputPipe {
 public:
  OutputPipe(int fd, std::string& capture, const LineCallback& on_line)
      : fd_(fd), capture_(capture), on_line_(on_line) {
    set_nonblocking(fd_);
  }

  int fd() const { return fd_; }
  bool open() const { return open_; }

  // Takes what the pipe has; returns 0 or the errno of a failed read.
  int read_available() {
    char buffer[chunk_size];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count > 0) {
      take(std::string_view(buffer, static_cast<std::size_t>(count)));
      return 0;
    }
    if (count == 0) {
      open_ = false;
      return 0;
    }
    return errno == EAGAIN || errno == EINTR ? 0 : errno;
  }

  // Hands over a last line that had no '\n'.
  void finish() {
    if (!on_line_) return;
    partial_line_.append(decoder_.finish());
    if (!partial_line_.empty()) on_line_(partial_line_);
    partial_line_.clear();
  }

 private:
  void take(std::string_view bytes) {
    if (!on_line_) {
      capture_.append(bytes);
      return;
    }
    // Decoding before splitting is safe: '\n' never occurs inside a multi-byte sequence.
    partial_line_.append(decoder_.feed(bytes));
    std::size_t start = 0;
    for (std::size_t end; (end = partial_line_.find('\n', start)) != std::string::npos; start = end + 1) {
      on_line_(std::string_view(partial_line_).substr(start, end - start));
    }
    partial_line_.erase(0, start);
  }

  int fd_;
  bool open_ = true;
  std::string& capture_;
  const LineCallback& on_line_;
  Utf8Decoder decoder_;
  std::string partial_line_;
};

// The child's stdin pipe, fed from the caller's bytes and closed once they are all written.
class InputPipe {
 public:
  InputPipe(GOutputStream* stream, std::string_view bytes)
      : stream_(stream), fd_(g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(stream))), bytes_(bytes) {
    set_nonblocking(fd_);
    if (bytes_.empty()) close();
  }

  int fd() const { return fd_; }
  bool open() const { return open_; }

  // Writes what the pipe takes; returns 0 or the errno of a failed write.
  int write_available() {
    const std::size_t size = std::min(chunk_size, bytes_.size() - written_);
    const ssize_t count = write_without_sigpipe(fd_, bytes_.data() + written_, size);
    if (count >= 0) {
      written_ += static_cast<std::size_t>(count);
      if (written_ == bytes_.size()) close();
      return 0;
    }
    const int error = errno;
    if (error == EAGAIN || error == EINTR) return 0;
    close();
    // A child that stops reading its input early is not a failure of ours.
    return error == EPIPE ? 0 : error;
  }

  void close() {
    open_ = false;
    g_output_stream_close(stream_, nullptr, nullptr);
  }

 private:
  GOutputStream* stream_;
  int fd_;
  std::string_view bytes_;
  std::size_t written_ = 0;
  bool open_ = true;
};

// A launcher with the given streams and the options' working folder and environment.
GObjectPtr<GSubprocessLauncher> make_launcher(const ProcessOptions& options, GSubprocessFlags flags) {
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(flags));
  if (!options.working_directory.empty()) {
    g_subprocess_launcher_set_cwd(launcher.get(), options.working_directory.c_str());
  }
  for (const auto& name : options.unset_environment) {
    g_subprocess_launcher_unsetenv(launcher.get(), name.c_str());
  }
  for (const auto& [name, value] : options.environment) {
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  }
  return launcher;
}

std::expected<GObjectPtr<GSubprocess>, ProcessError> spawn(GSubprocessLauncher* launcher,
                                                           const ProcessOptions& options) {
  std::vector<const char*> argv;
  argv.reserve(options.argv.size() + 1);
  for (const auto& argument : options.argv) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> child(g_subprocess_launcher_spawnv(launcher, argv.data(), &raw_error));
  if (child) return child;
  GErrorPtr error(raw_error);
  if (g_error_matches(error.get(), G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT)) {
    return std::unexpected(make_error(ProcessErrorKind::not_found, options, "program not found"));
  }
  if (g_error_matches(error.get(), G_SPAWN_ERROR, G_SPAWN_ERROR_ACCES)) {
    return std::unexpected(make_error(ProcessErrorKind::not_found, options, "program is not executable"));
  }
  return std::unexpected(make_error(ProcessErrorKind::start_failed, options, error->message));
}

std::expected<ProcessOutput, ProcessError> run(const ProcessOptions& options, const LineCallbacks& callbacks,
                                               std::stop_token stop) {
  if (auto problem = options_problem(options)) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, *problem));
  }

  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  std::stop_callback on_stop(std::move(stop), [raw = cancellable.get()] { g_cancellable_cancel(raw); });
  if (g_cancellable_is_cancelled(cancellable.get())) return std::unexpected(cancelled_error(options));

  auto flags = static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE |
                                             (options.stdin_bytes ? G_SUBPROCESS_FLAGS_STDIN_PIPE : 0));
  GObjectPtr<GSubprocessLauncher> launcher = make_launcher(options, flags);
  // A group of its own, so cancelling reaches everything the child starts. GLib returns from the
  // spawn only after the child has exec'd, so the group exists before anyone can signal it.
  g_subprocess_launcher_set_child_setup(
      launcher.get(), [](gpointer) { setpgid(0, 0); }, nullptr, nullptr);

  auto spawned = spawn(launcher.get(), options);
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  GObjectPtr<GSubprocess> child = std::move(*spawned);
  // No identifier means the child has already ended and been reaped: there is no group to end.
  pid_t pgid = 0;
  if (const char* identifier = g_subprocess_get_identifier(child.get())) {
    std::from_chars(identifier, identifier + std::strlen(identifier), pgid);
  }

  ProcessOutput output;
  OutputPipe out(g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(child.get()))),
                 output.stdout_bytes, callbacks.on_stdout_line);
  OutputPipe err(g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stderr_pipe(child.get()))),
                 output.stderr_bytes, callbacks.on_stderr_line);
  std::optional<InputPipe> in;
  if (options.stdin_bytes) in.emplace(g_subprocess_get_stdin_pipe(child.get()), *options.stdin_bytes);

  const CancellableFd cancel_fd(cancellable.get());
  std::vector<pollfd> watched;
  while (out.open() || err.open() || (in && in->open())) {
    if (g_cancellable_is_cancelled(cancellable.get())) break;
    watched.clear();
    watched.push_back({cancel_fd.get(), POLLIN, 0});
    watched.push_back({out.open() ? out.fd() : -1, POLLIN, 0});
    watched.push_back({err.open() ? err.fd() : -1, POLLIN, 0});
    watched.push_back({in && in->open() ? in->fd() : -1, POLLOUT, 0});
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      const std::string reason = std::strerror(errno);
      end_process_group(child.get(), pgid);
      return std::unexpected(make_error(ProcessErrorKind::io_failed, options, reason));
    }
    int error = 0;
    if (watched[1].revents != 0) error = out.read_available();
    if (error == 0 && watched[2].revents != 0) error = err.read_available();
    if (error == 0 && (watched[3].revents & POLLOUT)) {
      error = in->write_available();
    } else if (watched[3].revents != 0) {
      in->close();  // the child closed its end
    }
    if (error != 0) {
      end_process_group(child.get(), pgid);
      return std::unexpected(make_error(ProcessErrorKind::io_failed, options, std::strerror(error)));
    }
  }
  if (g_cancellable_is_cancelled(cancellable.get())) {
    end_process_group(child.get(), pgid);
    return std::unexpected(cancelled_error(options));
  }
  out.finish();
  err.finish();

  // The child may still run after closing its outputs; a stop then still ends it.
  if (!g_subprocess_wait(child.get(), cancellable.get(), nullptr)) {
    end_process_group(child.get(), pgid);
    return std::unexpected(cancelled_error(options));
  }
  if (g_subprocess_get_if_exited(child.get())) {
    output.exit_code = g_subprocess_get_exit_status(child.get());
  } else if (g_subprocess_get_if_signaled(child.get())) {
    output.signal = g_subprocess_get_term_sig(child.get());
    output.exit_code = -1;
  }
  return output;
}

}  // namespace

std::string ProcessOutput::stdout_text() const { return decode_utf8_lossy(stdout_bytes); }

std::string ProcessOutput::stderr_text() const { return decode_utf8_lossy(stderr_bytes); }

std::expected<ProcessOutput, ProcessError> run_process(const ProcessOptions& options, std::stop_token stop) {
  return run(options, LineCallbacks{}, std::move(stop));
}

std::expected<ProcessOutput, ProcessError> run_process_by_lines(const ProcessOptions& options,
                                                                const LineCallbacks& callbacks,
                                                                std::stop_token stop) {
  return run(options, callbacks, std::move(stop));
}

std::expected<void, ProcessError> spawn_detached(const ProcessOptions& options, std::string label) {
  if (auto problem = options_problem(options)) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, *problem));
  }
  // Without a stdin flag GLib connects the child's input to the null device.
  GObjectPtr<GSubprocessLauncher> launcher = make_launcher(
      options, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  auto child = spawn(launcher.get(), options);
  if (!child) return std::unexpected(std::move(child.error()));
  std::thread([child = std::move(*child), label = std::move(label)] {
    GError* raw_error = nullptr;
    if (!g_subprocess_wait(child.get(), nullptr, &raw_error)) {
      GErrorPtr error(raw_error);
      fmt::print(stderr, "Failed waiting for spawned command `{}`: {}\n", label, error->message);
    }
  }).detach();
  return {};
}

}  // namespace pelmor::support
