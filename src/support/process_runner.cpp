#include "process_runner.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "child_reaper.h"
#include "file_descriptor.h"
#include "thread_role.h"
#include "utf8_decoder.h"

extern char** environ;

namespace pelmor::support {

namespace {

using Clock = std::chrono::steady_clock;

// Time a process group gets to end after SIGTERM (Git removes its lock files then) before SIGKILL.
constexpr auto terminate_grace = std::chrono::seconds(2);
// Time the group gets to disappear after SIGKILL, so no member is left when the caller goes on.
constexpr auto kill_grace = std::chrono::seconds(2);
// Time output is still read once the child has exited: a well-behaved child has closed its pipes
// by then, while a process it left running may hold them for as long as it likes.
constexpr auto exit_grace = std::chrono::milliseconds(500);
constexpr std::size_t chunk_size = std::size_t{64} * 1024;
// Reads of one pipe in a round, so that a flood on one cannot hold back the other or the stop.
constexpr int reads_per_round = 16;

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

// The child's environment when the options change ours: ours without the variables they unset or
// set, then the ones they set, each name once.
struct ChildEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;  // into entries, ending in nullptr
};

std::optional<ChildEnvironment> changed_environment(const ProcessOptions& options) {
  if (options.environment.empty() && options.unset_environment.empty()) return std::nullopt;
  const auto replaced = [&options](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::find(options.unset_environment, name) != options.unset_environment.end() ||
           std::ranges::any_of(options.environment, [name](const auto& pair) { return pair.first == name; });
  };
  ChildEnvironment environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) environment.entries.emplace_back(*entry);
  }
  // A name set twice takes its last value.
  const auto& set = options.environment;
  for (auto pair = set.begin(); pair != set.end(); ++pair) {
    const auto same_name = [&pair](const auto& later) { return later.first == pair->first; };
    if (std::none_of(pair + 1, set.end(), same_name)) environment.entries.push_back(pair->first + "=" + pair->second);
  }
  for (std::string& entry : environment.entries) environment.pointers.push_back(entry.data());
  environment.pointers.push_back(nullptr);
  return environment;
}

// Why the child could not enter `folder`, if it could not.
std::optional<std::string> folder_problem(const std::filesystem::path& folder) {
  struct stat status{};
  if (::stat(folder.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
  if (::access(folder.c_str(), X_OK) != 0) return std::strerror(errno);
  return std::nullopt;
}

// posix_spawn reports a failed change of folder and a failed exec alike, by their errno: the
// working folder tells the two apart.
ProcessError spawn_error(const ProcessOptions& options, int error) {
  if (!options.working_directory.empty()) {
    if (auto problem = folder_problem(options.working_directory)) {
      return make_error(
          ProcessErrorKind::start_failed, options,
          fmt::format("cannot enter the working folder \"{}\": {}", options.working_directory.string(), *problem));
    }
  }
  if (error == ENOENT || error == ENOTDIR) return make_error(ProcessErrorKind::not_found, options, "program not found");
  if (error == EACCES) return make_error(ProcessErrorKind::not_found, options, "program is not executable");
  return make_error(ProcessErrorKind::start_failed, options, std::strerror(error));
}

// posix_spawn's attributes and file actions, released with their owner.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;

  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Where the child's standard streams go: a descriptor of ours, or the null device for -1.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
};

bool wait_for_group_end(pid_t pgid, Clock::duration limit);

// The process groups of the children that a run waits for, so that the program can end them all
// when it ends itself. A child that starts once that has begun is ended at once.
class ChildGroups {
 public:
  void track(pid_t pgid) {
    const std::lock_guard lock(mutex_);
    groups_.push_back(pgid);
    if (ending_) ::kill(-pgid, SIGTERM);
  }
  // After the child is reaped, so that no signal of end() can reach a process that got its number.
  void forget(pid_t pgid) {
    {
      const std::lock_guard lock(mutex_);
      std::erase(groups_, pgid);
    }
    forgotten_.notify_all();
  }
  bool ending() const {
    const std::lock_guard lock(mutex_);
    return ending_;
  }
  void end(Clock::duration grace) {
    std::vector<pid_t> signalled;
    {
      std::unique_lock lock(mutex_);
      ending_ = true;
      signalled = groups_;
      for (const pid_t group : groups_) ::kill(-group, SIGTERM);
      // The runs reap their own children; a group still there after the grace is killed.
      if (!forgotten_.wait_for(lock, grace, [this] { return groups_.empty(); })) {
        for (const pid_t group : groups_) ::kill(-group, SIGKILL);
        forgotten_.wait_for(lock, grace, [this] { return groups_.empty(); });
      }
    }
    // What a child left running in its group (a hook's background job) goes too.
    for (const pid_t group : signalled) {
      if (wait_for_group_end(group, grace)) continue;
      ::kill(-group, SIGKILL);
      wait_for_group_end(group, grace);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable forgotten_;
  std::vector<pid_t> groups_;
  bool ending_ = false;
};

ChildGroups& child_groups() {
  static ChildGroups groups;
  return groups;
}

// Starts the child, as the leader of a process group of its own with `own_group`. It gets only the
// standard streams: descriptors that a library opened without close-on-exec are closed in it too.
std::expected<pid_t, ProcessError> start_child(const ProcessOptions& options, const ChildStreams& streams,
                                               bool own_group) {
#ifdef PELMOR_TEST_HOOKS
  // A child started here would hold up every window until it ended: such work belongs on a pool.
  if (on_main_loop_thread()) {
    std::fprintf(stderr, "pelmor: \"%s\" was started on the main thread\n",
                 options.argv.empty() ? "" : options.argv.front().c_str());
    std::abort();
  }
#endif
  if (child_groups().ending()) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, "the program is ending"));
  }
  SpawnSetup setup;
  int failure = 0;
  const auto check = [&failure](int result) {
    if (failure == 0) failure = result;
  };
  // The child starts with no signal blocked and SIGPIPE at its default, whatever the spawning
  // thread blocks and a library of ours ignores: a reader that goes away must end a writer like git.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    check(posix_spawnattr_setpgroup(&setup.attributes, 0));
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  check(posix_spawnattr_setsigmask(&setup.attributes, &no_signals));
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  check(posix_spawnattr_setsigdefault(&setup.attributes, &default_signals));
  check(posix_spawnattr_setflags(&setup.attributes, flags));

  const auto connect = [&](int fd, int target, int null_device_mode) {
    check(fd >= 0 ? posix_spawn_file_actions_adddup2(&setup.actions, fd, target)
                  : posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", null_device_mode, 0));
  };
  connect(streams.input, STDIN_FILENO, O_RDONLY);
  connect(streams.output, STDOUT_FILENO, O_WRONLY);
  connect(streams.error, STDERR_FILENO, O_WRONLY);
  check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1));
  if (!options.working_directory.empty()) {
    check(posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory.c_str()));
  }
  if (failure != 0) return std::unexpected(make_error(ProcessErrorKind::start_failed, options, std::strerror(failure)));

  std::vector<char*> argv;
  argv.reserve(options.argv.size() + 1);
  for (const auto& argument : options.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::optional<ChildEnvironment> environment = changed_environment(options);

  pid_t pid = 0;
  // A program name without '/' is looked up in PATH; glibc reports a failed exec as the result.
  const int result = posix_spawnp(&pid, argv.front(), &setup.actions, &setup.attributes, argv.data(),
                                  environment ? environment->pointers.data() : environ);
  if (result != 0) return std::unexpected(spawn_error(options, result));
  return pid;
}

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

// Calls `visit` with the /proc folder and the state letter of each process of the group, until it
// answers true; false when none did, or /proc could not be read to its end (`unreadable`).
template <class Visit>
bool find_group_member(pid_t pgid, Visit visit, bool& unreadable) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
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
    if (!(fields >> state >> parent >> group) || group != pgid) continue;
    if (visit(it->path(), state)) return true;
  }
  unreadable = error.value() != 0;
  return false;
}

// True while a process of the group is alive. kill(-pgid, 0) alone also counts zombies, which stay
// for good under an init that does not reap orphans, so members are then looked up in /proc.
bool group_has_live_member(pid_t pgid) {
  if (kill(-pgid, 0) != 0) return false;
  bool unreadable = false;
  const bool found = find_group_member(
      pgid, [](const std::filesystem::path&, char state) { return state != 'Z' && state != 'X'; }, unreadable);
  return found || unreadable;
}

// The bytes the processes of the group have read and written so far, by any means but a mapping of
// a file; nothing when none of them can be read.
std::optional<std::uint64_t> group_transfer_bytes(pid_t pgid) {
  std::optional<std::uint64_t> total;
  bool unreadable = false;
  find_group_member(
      pgid,
      [&total](const std::filesystem::path& folder, char) {
        std::ifstream io_file(folder / "io");
        std::string key;
        std::uint64_t value = 0;
        while (io_file >> key >> value) {
          if (key == "rchar:" || key == "wchar:") total = total.value_or(0) + value;
        }
        return false;
      },
      unreadable);
  return total;
}

// Tells when a child's group has stayed silent for its limit, looked at about once a second.
class SilenceWatch {
 public:
  SilenceWatch(pid_t pgid, std::optional<std::chrono::seconds> limit) : pgid_(pgid), limit_(limit) {}

  bool watching() const { return limit_.has_value(); }
  static constexpr std::chrono::milliseconds interval{1000};

  bool silent_for_too_long() {
    if (!limit_) return false;
    const auto now = Clock::now();
    if (now < next_look_) return false;
    next_look_ = now + interval;
    const auto bytes = group_transfer_bytes(pgid_);
    if (!bytes || bytes != last_bytes_) {
      last_bytes_ = bytes;
      last_change_ = now;
      return false;
    }
    return now - last_change_ >= *limit_;
  }

 private:
  pid_t pgid_;
  std::optional<std::chrono::seconds> limit_;
  std::optional<std::uint64_t> last_bytes_;
  Clock::time_point last_change_ = Clock::now();
  Clock::time_point next_look_ = Clock::now();
};

bool wait_for_group_end(pid_t pgid, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (group_has_live_member(pgid)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits for `pid` to end and reaps it; answers its wait status, or the errno of the failed wait.
std::expected<int, int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  return status;
}

// A descriptor that becomes readable once `pid` has ended. (glibc 2.36's <sys/pidfd.h> declares
// pidfd_open without C linkage, so the call goes to the kernel directly.)
int open_exit_fd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The child of a run, leader of its own process group. Until it is reaped its process id stays
// taken, so a signal to the group cannot reach processes that get the number later. A child that
// is left without being reaped (an early return) has its group ended.
class GroupLeader {
 public:
  GroupLeader(pid_t pid, FileDescriptor exit_fd) : pid_(pid), exit_fd_(std::move(exit_fd)) {
    child_groups().track(pid_);
  }
  ~GroupLeader() {
    if (!reaped_) end_group();
  }
  GroupLeader(const GroupLeader&) = delete;
  GroupLeader& operator=(const GroupLeader&) = delete;

  // Readable once the child has ended.
  int exit_fd() const { return exit_fd_.get(); }

  // SIGKILL to the group at once, for a child that is not to be heard any further; then reaps it.
  void kill_group() {
    kill(-pid_, SIGKILL);
    wait_for_group_end(pid_, kill_grace);
    static_cast<void>(wait());  // ended on purpose: how it ended tells nothing
  }

  // SIGTERM to the group, SIGKILL to what is left of it after the grace period; then reaps the child.
  void end_group() {
    kill(-pid_, SIGTERM);
    if (!wait_for_group_end(pid_, terminate_grace)) {
      kill(-pid_, SIGKILL);
      wait_for_group_end(pid_, kill_grace);
    }
    static_cast<void>(wait());  // ended on purpose: how it ended tells nothing
  }

  std::expected<int, int> wait() {
    reaped_ = true;
    auto status = reap(pid_);
    child_groups().forget(pid_);
    return status;
  }

 private:
  pid_t pid_;
  FileDescriptor exit_fd_;
  bool reaped_ = false;
};

// A descriptor that becomes readable once `stop` is requested, for poll() to wait on beside the
// pipes. None is made for a token that can never be triggered.
class StopSignal {
 public:
  explicit StopSignal(std::stop_token stop) {
    if (!stop.stop_possible()) return;
    fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd_.is_open()) return;
    callback_.emplace(std::move(stop), [this] {
      requested_ = true;
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
    });
  }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool requested() const { return requested_; }
  // -1 for a token that can never be triggered, and when no descriptor could be made (errno says why).
  int fd() const { return fd_.get(); }

 private:
  FileDescriptor fd_;
  std::atomic<bool> requested_ = false;
  std::optional<std::stop_callback<std::function<void()>>> callback_;  // last: goes first
};

struct PipeEnds {
  FileDescriptor read;
  FileDescriptor write;
};

// Close-on-exec from the start, so that no other child started meanwhile inherits it.
std::expected<PipeEnds, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return PipeEnds{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// Our end only: the child's end of a pipe stays blocking, as programs expect.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, O_NONBLOCK); }

// One of the child's output pipes and where its bytes go: a callback, or the capture.
class OutputPipe {
 public:
  OutputPipe(FileDescriptor fd, const ChunkCallback& on_chunk, std::string& capture,
             std::optional<std::size_t> limit = std::nullopt)
      : fd_(std::move(fd)), on_chunk_(on_chunk), capture_(capture), limit_(limit) {
    if (fd_.is_open()) set_nonblocking(fd_.get());
  }

  int fd() const { return fd_.get(); }
  bool open() const { return fd_.is_open(); }
  // More bytes than the limit have come; reading has stopped.
  bool over_limit() const { return limit_ && taken_ > *limit_; }

  // Reads until the pipe is empty or ended, or reads_per_round reads were made. True when it was
  // emptied or ended; the errno of a failed read.
  std::expected<bool, int> read_round() {
    for (int reads = 0; reads < reads_per_round && open() && !over_limit();) {
      char buffer[chunk_size];
      // With a limit, never more than one byte past it: enough to know it was passed.
      const std::size_t wanted = limit_ ? std::min(sizeof buffer, *limit_ + 1 - taken_) : sizeof buffer;
      const ssize_t count = ::read(fd_.get(), buffer, wanted);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return true;
      if (count < 0) return std::unexpected(errno);
      if (count == 0) {
        fd_.reset();
        return true;
      }
      const std::string_view bytes(buffer, static_cast<std::size_t>(count));
      taken_ += bytes.size();
      if (on_chunk_) {
        on_chunk_(bytes);
      } else {
        capture_.append(bytes);
      }
      ++reads;
    }
    return !open();
  }

 private:
  FileDescriptor fd_;
  const ChunkCallback& on_chunk_;
  std::string& capture_;
  std::optional<std::size_t> limit_;
  std::size_t taken_ = 0;
};

// The child's stdin pipe, fed from the caller's bytes and closed once they are all written.
class InputPipe {
 public:
  InputPipe(FileDescriptor fd, std::string_view bytes) : fd_(std::move(fd)), bytes_(bytes) {
    set_nonblocking(fd_.get());
    if (bytes_.empty()) close();
  }

  int fd() const { return fd_.get(); }
  bool open() const { return fd_.is_open(); }

  // Writes what the pipe takes; returns 0 or the errno of a failed write.
  int write_available() {
    const std::size_t size = std::min(chunk_size, bytes_.size() - written_);
    const ssize_t count = write_without_sigpipe(fd_.get(), bytes_.data() + written_, size);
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

  void close() { fd_.reset(); }

 private:
  FileDescriptor fd_;
  std::string_view bytes_;
  std::size_t written_ = 0;
};

// How long poll() may wait: until the next tick, until the end of the exit grace, or for good.
int poll_timeout(const StreamCallbacks& callbacks, const std::optional<Clock::time_point>& stop_reading_at) {
  std::optional<Clock::duration> timeout;
  if (callbacks.on_tick) timeout = callbacks.tick_interval;
  if (stop_reading_at) {
    const Clock::duration left = std::max(Clock::duration::zero(), *stop_reading_at - Clock::now());
    timeout = timeout ? std::min(*timeout, left) : left;
  }
  if (!timeout) return -1;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*timeout).count());
}

void take_wait_status(int status, ProcessOutput& output) {
  if (WIFEXITED(status)) {
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
    output.exit_code = -1;
  }
}

std::expected<ProcessOutput, ProcessError> run(const ProcessOptions& options, const StreamCallbacks& callbacks,
                                               std::stop_token stop) {
  if (auto problem = options_problem(options)) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, *problem));
  }
  if (stop.stop_requested()) return std::unexpected(cancelled_error(options));
  const StopSignal stop_signal(stop);
  if (stop.stop_possible() && stop_signal.fd() < 0) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                      fmt::format("cannot wait for a stop: {}", std::strerror(errno))));
  }

  std::array<PipeEnds, 3> pipes;
  auto& [stdout_pipe, stderr_pipe, stdin_pipe] = pipes;
  for (std::size_t i = 0; i < (options.stdin_bytes ? 3U : 2U); ++i) {
    auto made = make_pipe();
    if (!made) {
      return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                        fmt::format("cannot make a pipe: {}", std::strerror(made.error()))));
    }
    pipes[i] = std::move(*made);
  }
  if (options.discard_stderr) stderr_pipe = {};
  const ChildStreams streams{
      .input = stdin_pipe.read.get(), .output = stdout_pipe.write.get(), .error = stderr_pipe.write.get()};
  auto pid = start_child(options, streams, true);
  if (!pid) return std::unexpected(std::move(pid.error()));
  FileDescriptor exit_fd(open_exit_fd(*pid));
  const int watch_error = errno;
  GroupLeader child(*pid, std::move(exit_fd));
  if (child.exit_fd() < 0) {
    child.end_group();
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                      fmt::format("cannot watch the child: {}", std::strerror(watch_error))));
  }
  // The child has its own copies of these ends now; ours would keep its pipes from ending.
  stdout_pipe.write.reset();
  stderr_pipe.write.reset();
  stdin_pipe.read.reset();

  ProcessOutput output;
  OutputPipe out(std::move(stdout_pipe.read), callbacks.on_stdout_chunk, output.stdout_bytes, options.stdout_limit);
  OutputPipe err(std::move(stderr_pipe.read), callbacks.on_stderr_chunk, output.stderr_bytes);
  std::optional<InputPipe> in;
  if (options.stdin_bytes) in.emplace(std::move(stdin_pipe.write), *options.stdin_bytes);

  bool exited = false;
  std::optional<Clock::time_point> stop_reading_at;
  SilenceWatch silence(*pid, options.silence_limit);
  for (;;) {
    if (stop_signal.requested()) {
      child.end_group();
      return std::unexpected(cancelled_error(options));
    }
    if (!exited && silence.silent_for_too_long()) {
      child.end_group();
      return std::unexpected(make_error(ProcessErrorKind::silent, options,
                                        fmt::format("did nothing for {} seconds", options.silence_limit->count())));
    }
    const bool pipes_open = out.open() || err.open() || (in && in->open());
    if (exited && (!pipes_open || Clock::now() >= *stop_reading_at)) break;

    std::array<pollfd, 5> watched{{
        {stop_signal.fd(), POLLIN, 0},
        {exited ? -1 : child.exit_fd(), POLLIN, 0},
        {out.fd(), POLLIN, 0},
        {err.fd(), POLLIN, 0},
        {in ? in->fd() : -1, POLLOUT, 0},
    }};
    int timeout = poll_timeout(callbacks, stop_reading_at);
    if (silence.watching() && (timeout < 0 || timeout > SilenceWatch::interval.count())) {
      timeout = static_cast<int>(SilenceWatch::interval.count());
    }
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(make_error(ProcessErrorKind::io_failed, options, std::strerror(errno)));
    if (watched[1].revents != 0) {
      exited = true;
      stop_reading_at = Clock::now() + exit_grace;
    }
    bool caught_up = true;
    for (const auto& [pipe, polled] : {std::pair{&out, &watched[2]}, std::pair{&err, &watched[3]}}) {
      if (polled->revents == 0) continue;
      auto round = pipe->read_round();
      if (!round)
        return std::unexpected(make_error(ProcessErrorKind::io_failed, options, std::strerror(round.error())));
      caught_up = caught_up && *round;
    }
    if (out.over_limit()) {
      child.kill_group();
      return std::unexpected(make_error(ProcessErrorKind::output_too_large, options,
                                        fmt::format("printed more than {} bytes", *options.stdout_limit)));
    }
    if (watched[4].revents & POLLOUT) {
      if (const int error = in->write_available(); error != 0) {
        return std::unexpected(make_error(ProcessErrorKind::io_failed, options, std::strerror(error)));
      }
    } else if (watched[4].revents != 0) {
      in->close();  // the child closed its end
    }
    if (caught_up && callbacks.on_tick) callbacks.on_tick();
  }

  const auto status = child.wait();
  if (!status) {
    return std::unexpected(make_error(ProcessErrorKind::io_failed, options,
                                      fmt::format("cannot learn how it ended: {}", std::strerror(status.error()))));
  }
  take_wait_status(*status, output);
  return output;
}

// Cuts one stream's chunks into lines for a LineCallback.
class LineSplitter {
 public:
  LineSplitter(const LineCallback& on_line, bool split_at_carriage_return)
      : on_line_(on_line), line_ends_(split_at_carriage_return ? "\r\n" : "\n") {}

  void feed(std::string_view bytes) {
    // Decoding before splitting is safe: no line end occurs inside a multi-byte sequence. What was
    // held back holds no line end, so only the new text is searched: a long line costs its length
    // once, not once per chunk.
    std::size_t from = partial_line_.size();
    partial_line_.append(decoder_.feed(bytes));
    std::size_t start = 0;
    for (std::size_t end; (end = partial_line_.find_first_of(line_ends_, from)) != std::string::npos;
         start = from = end + 1) {
      on_line_(std::string_view(partial_line_).substr(start, end - start));
    }
    partial_line_.erase(0, start);
  }

  // Hands over a last line that had no line end.
  void finish() {
    partial_line_.append(decoder_.finish());
    if (!partial_line_.empty()) on_line_(partial_line_);
    partial_line_.clear();
  }

 private:
  const LineCallback& on_line_;
  std::string_view line_ends_;
  Utf8Decoder decoder_;
  std::string partial_line_;
};

// How long poll() may wait until `deadline`: 0 once it has passed.
int poll_timeout_until(Clock::time_point deadline) {
  const Clock::duration left = std::max(Clock::duration::zero(), deadline - Clock::now());
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

// The child of a PacedProcess. `pid` is killed only while the child is not reaped, under `mutex`,
// so the signal can never reach a process that got the number later.
struct PacedProcess::State {
  std::string program;
  pid_t pid = 0;
  FileDescriptor exit_fd;
  FileDescriptor output;                         // non-blocking
  std::optional<Clock::time_point> exited_at{};  // when read_output saw the child end
  std::mutex mutex;
  bool reaped = false;  // under mutex

  // The standard error reader and what it keeps; error_bytes belongs to it until it is joined.
  FileDescriptor error;  // non-blocking
  FileDescriptor wake;   // eventfd: look at quit and error_deadline again
  std::atomic<bool> quit = false;
  std::atomic<Clock::rep> error_deadline = 0;  // 0: none; else the end of reading, in Clock ticks
  std::size_t error_limit = 0;
  std::string error_bytes;
  std::thread reader;

  ProcessError error_of(ProcessErrorKind kind, std::string_view what) const {
    return {kind, fmt::format("cannot run \"{}\": {}", program, what)};
  }

  void wake_reader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }

  void kill_group() {
    std::lock_guard lock(mutex);
    if (!reaped) ::kill(-pid, SIGKILL);
  }

  std::expected<int, int> reap_child() {
    std::lock_guard lock(mutex);
    if (reaped) return std::unexpected(ECHILD);
    reaped = true;
    auto status = reap(pid);
    child_groups().forget(pid);
    return status;
  }

  void read_errors() {
    char chunk[4096];
    for (;;) {
      if (quit) return;
      int timeout = -1;
      if (const Clock::rep deadline = error_deadline.load(); deadline != 0) {
        timeout = poll_timeout_until(Clock::time_point(Clock::duration(deadline)));
        if (timeout == 0) return;
      }
      std::array<pollfd, 2> watched{{{error.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}}};
      const int ready = ::poll(watched.data(), watched.size(), timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return;
      if (watched[1].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t taken = ::read(wake.get(), &count, sizeof count);
        continue;
      }
      if (watched[0].revents == 0) continue;
      const ssize_t count = ::read(error.get(), chunk, sizeof chunk);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) return;
      const std::size_t kept = std::min(static_cast<std::size_t>(count), error_limit - error_bytes.size());
      error_bytes.append(chunk, kept);
    }
  }

  void stop_reader() {
    if (!reader.joinable()) return;
    quit = true;
    wake_reader();
    reader.join();
  }
};

PacedProcess::PacedProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

PacedProcess::~PacedProcess() {
  state_->kill_group();
  [[maybe_unused]] const auto status = state_->reap_child();
  state_->stop_reader();
}

std::expected<std::size_t, ProcessError> PacedProcess::read_output(std::span<char> buffer) {
  State& state = *state_;
  for (;;) {
    const ssize_t count = ::read(state.output.get(), buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return std::unexpected(state.error_of(ProcessErrorKind::io_failed, std::strerror(errno)));
    int timeout = -1;
    if (state.exited_at) {
      timeout = poll_timeout_until(*state.exited_at + exit_grace);
      if (timeout == 0) return 0;
    }
    std::array<pollfd, 2> watched{
        {{state.output.get(), POLLIN, 0}, {state.exited_at ? -1 : state.exit_fd.get(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(state.error_of(ProcessErrorKind::io_failed, std::strerror(errno)));
    if (watched[1].revents != 0) state.exited_at = Clock::now();
  }
}

void PacedProcess::kill() { state_->kill_group(); }

std::expected<ProcessOutput, ProcessError> PacedProcess::wait() {
  State& state = *state_;
  pollfd exit{state.exit_fd.get(), POLLIN, 0};
  while (::poll(&exit, 1, -1) < 0) {
    if (errno != EINTR) return std::unexpected(state.error_of(ProcessErrorKind::io_failed, std::strerror(errno)));
  }
  const auto status = state.reap_child();
  if (!status) {
    return std::unexpected(state.error_of(ProcessErrorKind::io_failed,
                                          fmt::format("cannot learn how it ended: {}", std::strerror(status.error()))));
  }
  state.error_deadline = (Clock::now() + exit_grace).time_since_epoch().count();
  state.wake_reader();
  state.reader.join();
  ProcessOutput output;
  take_wait_status(*status, output);
  output.stderr_bytes = std::move(state.error_bytes);
  return output;
}

std::expected<std::unique_ptr<PacedProcess>, ProcessError> start_process_paced(const ProcessOptions& options,
                                                                               std::size_t error_limit) {
  if (auto problem = options_problem(options)) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, *problem));
  }
  auto state = std::make_unique<PacedProcess::State>();
  state->program = options.argv.front();
  state->error_limit = error_limit;
  state->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake.is_open()) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                      fmt::format("cannot make an event descriptor: {}", std::strerror(errno))));
  }
  std::array<PipeEnds, 2> pipes;
  for (auto& pipe : pipes) {
    auto made = make_pipe();
    if (!made) {
      return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                        fmt::format("cannot make a pipe: {}", std::strerror(made.error()))));
    }
    pipe = std::move(*made);
  }
  auto& [output_pipe, error_pipe] = pipes;
  auto pid = start_child(options, {.output = output_pipe.write.get(), .error = error_pipe.write.get()}, true);
  if (!pid) return std::unexpected(std::move(pid.error()));
  state->pid = *pid;
  child_groups().track(*pid);
  state->exit_fd.reset(open_exit_fd(*pid));
  const int watch_error = errno;
  // From here on the handle owns the child: every way out below kills and reaps it.
  std::unique_ptr<PacedProcess> process(new PacedProcess(std::move(state)));
  PacedProcess::State& started = *process->state_;
  if (!started.exit_fd.is_open()) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                      fmt::format("cannot watch the child: {}", std::strerror(watch_error))));
  }
  output_pipe.write.reset();
  error_pipe.write.reset();
  started.output = std::move(output_pipe.read);
  started.error = std::move(error_pipe.read);
  set_nonblocking(started.output.get());
  set_nonblocking(started.error.get());
  try {
    started.reader = std::thread([&started] { started.read_errors(); });
  } catch (const std::system_error& failure) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options,
                                      fmt::format("cannot start its error reader: {}", failure.what())));
  }
  return process;
}

std::string ProcessOutput::stdout_text() const { return decode_utf8_lossy(stdout_bytes); }

std::string ProcessOutput::stderr_text() const { return decode_utf8_lossy(stderr_bytes); }

std::expected<ProcessOutput, ProcessError> run_process(const ProcessOptions& options, std::stop_token stop) {
  return run(options, StreamCallbacks{}, std::move(stop));
}

std::expected<ProcessOutput, ProcessError> run_process_streaming(const ProcessOptions& options,
                                                                 const StreamCallbacks& callbacks,
                                                                 std::stop_token stop) {
  return run(options, callbacks, std::move(stop));
}

std::expected<ProcessOutput, ProcessError> run_process_by_lines(const ProcessOptions& options,
                                                                const LineCallbacks& callbacks, std::stop_token stop) {
  std::array<std::optional<LineSplitter>, 2> splitters;
  StreamCallbacks streams{.on_tick = callbacks.on_tick, .tick_interval = callbacks.tick_interval};
  const auto split = [&](std::size_t stream, const LineCallback& on_line, ChunkCallback& on_chunk) {
    if (!on_line) return;
    splitters[stream].emplace(on_line, callbacks.split_at_carriage_return);
    on_chunk = [&splitter = *splitters[stream]](std::string_view bytes) { splitter.feed(bytes); };
  };
  split(0, callbacks.on_stdout_line, streams.on_stdout_chunk);
  split(1, callbacks.on_stderr_line, streams.on_stderr_chunk);
  auto output = run(options, streams, std::move(stop));
  if (!output) return output;
  for (auto& splitter : splitters) {
    if (splitter) splitter->finish();
  }
  return output;
}

void end_child_processes() { child_groups().end(terminate_grace); }

std::expected<void, ProcessError> spawn_detached(const ProcessOptions& options, std::string label) {
  if (auto problem = options_problem(options)) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, *problem));
  }
  if (auto reaper = prepare_child_reaper(); !reaper) {
    return std::unexpected(make_error(ProcessErrorKind::start_failed, options, reaper.error()));
  }
  auto pid = start_child(options, ChildStreams{}, true);
  if (!pid) return std::unexpected(std::move(pid.error()));
  reap_when_ended(*pid, std::move(label));
  return {};
}

}  // namespace pelmor::support
