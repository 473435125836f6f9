#pragma once
// The one way this program starts a child process: an argument vector (never a shell), output
// captured from both pipes at once, and cancellation that ends the child's whole process group.
// Safe to call from any thread; it needs no main loop. Children are started with posix_spawn, which
// does not copy this large, many-threaded program the way fork would, and they get no descriptor of
// it besides the standard streams it gives them.
//
// Once the child has exited, its output is read for half a second more at most, and whatever a
// process that it left running (a hook's background job) still writes to the pipes after that is
// not waited for.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmor::support {

// What to run and how.
struct ProcessOptions {
  std::vector<std::string> argv{};            // argv[0] is looked up in PATH unless it has a '/'
  std::filesystem::path working_directory{};  // empty: the caller's
  // Set on top of the inherited environment, after unset_environment is removed from it; a name
  // given twice takes its last value.
  std::vector<std::pair<std::string, std::string>> environment{};
  std::vector<std::string> unset_environment{};
  std::optional<std::string> stdin_bytes{};  // nullopt: stdin reads as empty (/dev/null)
  // The next two apply to the runs that wait for the child (run_process and its line and streaming
  // forms). A ceiling on standard output: a child that prints more bytes than this is killed with
  // its process group at once (not drained), and the run fails with
  // ProcessErrorKind::output_too_large. No more than the limit + 1 bytes are ever held.
  std::optional<std::size_t> stdout_limit{};
  bool discard_stderr = false;  // standard error goes to the null device, unread
  // For the runs that wait for the child: once no process of the child's group has read or written
  // a byte for this long (a peer that went silent), the group is ended and the run fails with
  // ProcessErrorKind::silent.
  std::optional<std::chrono::seconds> silence_limit{};
};

// How a child that ran to its end ended, and what it printed.
struct ProcessOutput {
  int exit_code = 0;  // the status given to exit(); -1 when the child died of a signal
  int signal = 0;     // the signal that killed the child, 0 when it exited
  std::string stdout_bytes{};
  std::string stderr_bytes{};

  bool succeeded() const { return signal == 0 && exit_code == 0; }
  // The outputs as UTF-8, ill-formed bytes replaced by U+FFFD.
  std::string stdout_text() const;
  std::string stderr_text() const;
};

enum class ProcessErrorKind {
  not_found,         // the program does not exist or is not executable
  start_failed,      // any other reason the child could not start (bad working folder, bad options)
  io_failed,         // talking to the child through its pipes failed
  cancelled,         // the stop token was triggered; the child's process group has been ended
  output_too_large,  // the child printed more than ProcessOptions::stdout_limit; its group has been killed
  silent,            // the child's group did nothing for ProcessOptions::silence_limit; it has been ended
};

struct ProcessError {
  ProcessErrorKind kind;
  std::string message;  // one line, names the program
};

// Receives one line of output without its line end, decoded as UTF-8 with replacement.
using LineCallback = std::function<void(std::string_view line)>;

// Callbacks for run_process_by_lines. A stream without one is captured in ProcessOutput.
struct LineCallbacks {
  LineCallback on_stdout_line{};
  LineCallback on_stderr_line{};
  // A '\r' ends a line as well, for progress that a program redraws in place ("\r" then the new
  // state): each state is a line of its own. "\r\n" then also gives an empty line between the two.
  bool split_at_carriage_return = false;
  // As in StreamCallbacks: called whenever the runner has caught up, at least every tick_interval.
  std::function<void()> on_tick{};
  std::chrono::milliseconds tick_interval{25};  // only used with on_tick
};

// Receives output as it arrives, in pieces of any size: a piece may end inside a line or inside a
// character.
using ChunkCallback = std::function<void(std::string_view bytes)>;

// Callbacks for run_process_streaming. A stream without one is captured in ProcessOutput.
struct StreamCallbacks {
  ChunkCallback on_stdout_chunk{};
  ChunkCallback on_stderr_chunk{};
  // Called each time the runner has caught up with the child: both pipes were found empty or ended
  // after the previous call, so everything the child wrote before that call has been handed over.
  // Comes at least every tick_interval while nothing arrives; a flood of output delays it.
  std::function<void()> on_tick{};
  std::chrono::milliseconds tick_interval{25};  // only used with on_tick
};

// Runs the child to its end. On stop, the child's process group gets SIGTERM, then SIGKILL if it
// is still alive after a grace period, and the result is ProcessErrorKind::cancelled. A stop
// requested before the call means the child is not started at all.
std::expected<ProcessOutput, ProcessError> run_process(const ProcessOptions& options, std::stop_token stop = {});

// Like run_process, but hands over each line as soon as it arrives; the callbacks run on the
// calling thread. A last line without a line end is handed over at the end.
std::expected<ProcessOutput, ProcessError> run_process_by_lines(const ProcessOptions& options,
                                                                const LineCallbacks& callbacks,
                                                                std::stop_token stop = {});

// Like run_process, but hands over output as it arrives; the callbacks run on the calling thread.
std::expected<ProcessOutput, ProcessError> run_process_streaming(const ProcessOptions& options,
                                                                 const StreamCallbacks& callbacks,
                                                                 std::stop_token stop = {});

// A child whose standard output the caller reads at its own pace, from start_process_paced.
// Nothing is read from that pipe between the caller's reads, so a child with more to say waits on
// its full pipe meanwhile. Its standard error is read all along on a thread of the runner's, so the
// child never blocks on it, and only its first `error_limit` bytes are kept. Dropping the handle
// kills the child's process group and reaps the child, unless wait() already has.
class PacedProcess {
 public:
  PacedProcess(const PacedProcess&) = delete;
  PacedProcess& operator=(const PacedProcess&) = delete;
  ~PacedProcess();

  // Waits until the child writes to its standard output and takes up to `buffer.size()` bytes;
  // 0 at the end of the output (also half a second after the child's exit, whoever holds the pipe).
  std::expected<std::size_t, ProcessError> read_output(std::span<char> buffer);
  // Kills the child's process group, unless the child has been reaped. Safe from any thread.
  void kill();
  // Waits for the child's end and reaps it; then for its standard error to end, as read_output
  // does. The result's stdout_bytes is empty. Call once.
  std::expected<ProcessOutput, ProcessError> wait();

  struct State;

 private:
  friend std::expected<std::unique_ptr<PacedProcess>, ProcessError> start_process_paced(const ProcessOptions&,
                                                                                        std::size_t);
  explicit PacedProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts the child for PacedProcess; options.stdin_bytes is not used (stdin is the null device).
// A stop requested later goes through PacedProcess::kill.
std::expected<std::unique_ptr<PacedProcess>, ProcessError> start_process_paced(const ProcessOptions& options,
                                                                               std::size_t error_limit);

// For the program's end: ends the process group of every child that a run waits for (SIGTERM, and
// SIGKILL to what is left after a grace period) and returns once their runs have reaped them, or
// after the grace periods. From then on no child starts; a run that tries fails as start_failed.
// Detached children, which the user started to use beside the program, are left alone.
void end_child_processes();

// Starts the child and returns without waiting for it. Its standard input, output and error are
// the null device (stdin_bytes is not used), it leads a process group of its own, so a Ctrl+C meant
// for this program does not reach it, and the child reaper (child_reaper.h) waits for its end, so a
// finished child is never left as a zombie. `label` names the child in the one line written to
// standard error should that wait fail.
std::expected<void, ProcessError> spawn_detached(const ProcessOptions& options, std::string label);

}  // namespace pelmor::support
