/*
 * Runs small shell scripts and standard tools through the process runner and checks what comes
 * back: captured bytes, lines, chunks, exit codes, signals and errors. Scripts often print their
 * process IDs, which the tests then look up under /proc to see whether the processes ended or were
 * reaped. Runs that could hang go through a deadline helper that requests a stop, and callbacks
 * cancel endless children once they have seen enough. Later tests cover detached children and
 * paced ones, whose output the test reads at its own speed.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file_descriptor.h"
#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Equals 20971520, the count that scripts below pass to head; the two must change together. It is
// far more than a pipe holds, so a side that stops reading blocks the other.
constexpr std::size_t twenty_megabytes = 20 * 1024 * 1024;
// U+FFFD in UTF-8, the character put in place of bytes that are not valid text.
constexpr std::string_view R = "\xEF\xBF\xBD";

// An argument appended to argv after the script becomes the script's "$0"; several tests hand over
// a file path that way, which spares quoting it.
ProcessOptions shell(std::string script) { return {.argv = {"sh", "-c", std::move(script)}}; }

// Runs with a deadline, so that a deadlock fails the test instead of hanging it.
template <class Run>
auto with_deadline(Run run, std::chrono::seconds limit = 60s) {
  std::stop_source stop;
  // Declared after `stop`, so it is destroyed first: its destructor asks it to finish and joins it
  // while `stop` still exists.
  std::jthread watchdog([&stop, limit](std::stop_token finished) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate stays false, so the wait ends in just two ways: the time is up, or the run has
    // returned and the thread is told to finish. The check after it tells these apart.
    never.wait_for(lock, finished, limit, [] { return false; });
    if (!finished.stop_requested()) stop.request_stop();
  });
  // The deadline works only if `run` heeds this token; the helper cannot interrupt code that
  // ignores it.
  return run(stop.get_token());
}

std::expected<ProcessOutput, ProcessError> run_with_deadline(const ProcessOptions& options) {
  return with_deadline([&](std::stop_token stop) { return run_process(options, stop); });
}

// A zombie counts as gone: it has ended, and this machine's init may never reap it.
bool process_alive(pid_t pid) {
  std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The program name stands in parentheses and may itself hold spaces or ')', so the last ')' is
  // the one to count from. In "42 (sh) S 1" it is at 6 and the state at 8.
  const char state = line.at(line.rfind(')') + 2);
  return state != 'Z' && state != 'X';
}

using test::TemporaryFolder;

TEST(ProcessRunner, ReportsExitCodeOrSignal) {
  struct Case {
    std::string script;
    int exit_code;
    int signal;
  };
  // A child that exits has signal 0, and one ended by a signal has exit code -1, so the two
  // outcomes cannot be mixed up. "$$" is the shell itself, which here is the direct child.
  const std::vector<Case> cases = {
      {"exit 0", 0, 0},
      {"exit 3", 3, 0},
      {"kill -TERM $$", -1, SIGTERM},
      {"kill -KILL $$", -1, SIGKILL},
  };
  for (const auto& c : cases) {
    auto output = run_with_deadline(shell(c.script));
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->exit_code, c.exit_code) << c.script;
    EXPECT_EQ(output->signal, c.signal) << c.script;
    EXPECT_EQ(output->succeeded(), c.exit_code == 0 && c.signal == 0) << c.script;
  }
}

TEST(ProcessRunner, PassesArgumentsWithoutAShell) {
  // printf repeats its format for each argument, so every '|' in the result marks where one
  // argument ended. An argument split at its space or expanded on the way would change the text.
  auto output = run_with_deadline({.argv = {"printf", "%s|", "$HOME", "a b", "; echo no", "*", "`id`"}});
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->stdout_bytes, "$HOME|a b|; echo no|*|`id`|");
}

TEST(ProcessRunner, UsesWorkingFolderAndEnvironmentChanges) {
  TemporaryFolder folder;
  ::setenv("PELMOR_TEST_KEPT", "kept", 1);
  ::setenv("PELMOR_TEST_GONE", "still here", 1);
  // "${NAME-unset}" gives "unset" only for a variable that does not exist, so one that was merely
  // emptied would show as an empty line instead.
  ProcessOptions options =
      shell(R"(pwd -P; printf '%s\n' "${PELMOR_TEST_SET-unset}" "${PELMOR_TEST_GONE-unset}" "$PELMOR_TEST_KEPT")");
  options.working_directory = folder.path();
  options.environment = {{"PELMOR_TEST_SET", "a value with = and spaces"}};
  options.unset_environment = {"PELMOR_TEST_GONE"};
  auto output = run_with_deadline(options);
  ::unsetenv("PELMOR_TEST_KEPT");
  ::unsetenv("PELMOR_TEST_GONE");
  // Checked after the unsetenv calls, because a failing ASSERT leaves the test at once and the
  // variables would stay set for later tests.
  ASSERT_TRUE(output) << output.error().message;
  // "pwd -P" prints the path with symbolic links resolved, so the expected path has to be resolved
  // as well.
  EXPECT_EQ(output->stdout_bytes, fs::canonical(folder.path()).string() + "\na value with = and spaces\nunset\nkept\n");
}

// The child's environment as it got it, not as a shell would rebuild it: each name once.
TEST(ProcessRunner, AVariableSetAgainTakesItsLastValue) {
  ::setenv("PELMOR_TEST_INHERITED", "inherited", 1);
  // /proc/<pid>/environ holds the block given at the program's start, with entries ended by NUL.
  // "$$" stays the shell's ID inside the pipeline too. A name passed twice would show as two
  // lines, and sorting makes the order irrelevant.
  ProcessOptions options = shell("tr '\\0' '\\n' < /proc/$$/environ | grep '^PELMOR_TEST_' | sort");
  options.environment = {
      {"PELMOR_TEST_TWICE", "first"}, {"PELMOR_TEST_INHERITED", "replaced"}, {"PELMOR_TEST_TWICE", "second"}};
  auto output = run_with_deadline(options);
  ::unsetenv("PELMOR_TEST_INHERITED");
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->stdout_bytes, "PELMOR_TEST_INHERITED=replaced\nPELMOR_TEST_TWICE=second\n");
}

TEST(ProcessRunner, FailsToStartWithAClearError) {
  TemporaryFolder folder;
  const fs::path not_executable = folder.path() / "script";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  // Without execute permission the file exists but cannot be run; the runner reports that with the
  // same kind as a missing program, and only the message differs.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string name;
    ProcessOptions options;
    ProcessErrorKind kind;
    std::string message_part;
  };
  // The length 8 in the NUL case is needed, as a string built from the literal alone would stop at
  // "safe". The same would happen to an argument passed on as a C string, so the runner must
  // refuse it rather than run rm with a shortened name.
  const std::vector<Case> cases = {
      {"missing path",
       {.argv = {"/nonexistent/pelmor-no-such-program"}},
       ProcessErrorKind::not_found,
       "\"/nonexistent/pelmor-no-such-program\": program not found"},
      {"missing in PATH",
       {.argv = {"pelmor-no-such-program", "x"}},
       ProcessErrorKind::not_found,
       "\"pelmor-no-such-program\": program not found"},
      {"not executable", {.argv = {not_executable.string()}}, ProcessErrorKind::not_found, "program is not executable"},
      {"missing working folder",
       {.argv = {"true"}, .working_directory = "/nonexistent/folder"},
       ProcessErrorKind::start_failed,
       "/nonexistent/folder"},
      {"no program", {}, ProcessErrorKind::start_failed, "no program given"},
      {"NUL in an argument", {.argv = {"rm", std::string("safe\0-rf", 8)}}, ProcessErrorKind::start_failed, "NUL"},
      {"bad variable name", {.argv = {"true"}, .environment = {{"A=B", "c"}}}, ProcessErrorKind::start_failed, "A=B"},
  };
  for (const auto& c : cases) {
    auto output = run_with_deadline(c.options);
    ASSERT_FALSE(output) << c.name;
    EXPECT_EQ(output.error().kind, c.kind) << c.name;
    EXPECT_NE(output.error().message.find(c.message_part), std::string::npos)
        << c.name << ": " << output.error().message;
  }
}

TEST(ProcessRunner, CapturesTwentyMegabytesOnBothOutputsAtOnce) {
  // Both writers run at the same time. A runner that read one output to its end before the other
  // would leave a writer stuck on a full pipe, and the shell's wait would not return.
  auto output =
      run_with_deadline(shell("head -c 20971520 /dev/zero & head -c 20971520 /dev/zero | tr '\\0' e >&2; wait"));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_TRUE(output->succeeded());
  EXPECT_EQ(output->stdout_bytes, std::string(twenty_megabytes, '\0'));
  EXPECT_EQ(output->stderr_bytes, std::string(twenty_megabytes, 'e'));
}

TEST(ProcessRunner, FeedsLargeInputWhileReadingOutput) {
  std::string input(twenty_megabytes, '\0');
  // 251 does not divide the usual buffer sizes, so a block that is lost, repeated or moved shows:
  // position 4096 holds 80, not 0 again.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i % 251);
  ProcessOptions options{.argv = {"cat"}};
  // cat writes back while it is still being fed. If the runner wrote all input before reading,
  // both pipes would fill and neither side could go on.
  options.stdin_bytes = input;
  auto output = run_with_deadline(options);
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_TRUE(output->succeeded());
  // Compared inside EXPECT_TRUE so that a failure prints the size and not twenty megabytes of
  // bytes.
  EXPECT_TRUE(output->stdout_bytes == input) << "got " << output->stdout_bytes.size() << " bytes";
}

TEST(ProcessRunner, InputEndsAtOnceWhenNoneIsGiven) {
  // cat ends only at the end of its input, so this run returns before the deadline only if the
  // child's standard input is neither left open nor shared with a terminal.
  auto output = run_with_deadline({.argv = {"cat"}});
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_TRUE(output->succeeded());
  EXPECT_EQ(output->stdout_bytes, "");
}

// Writing to a child that has stopped reading must neither kill this program (SIGPIPE) nor fail.
TEST(ProcessRunner, ToleratesAChildThatStopsReadingInput) {
  // The first script reads nothing and the second ten bytes. The rest of the input cannot fit in
  // the pipe, so the runner is still writing when the reading end closes.
  for (const std::string script : {"exit 4", "head -c 10 >/dev/null; exit 4"}) {
    ProcessOptions options = shell(script);
    options.stdin_bytes = std::string(twenty_megabytes, 'x');
    auto output = run_with_deadline(options);
    ASSERT_TRUE(output) << script << ": " << output.error().message;
    EXPECT_EQ(output->exit_code, 4) << script;
  }
}

TEST(ProcessRunner, CancellingEndsTheWholeProcessGroup) {
  TemporaryFolder folder;
  const fs::path marker = folder.path() / "got-term";
  struct Case {
    std::string name;
    std::string script;
    bool traps_term;  // the shell records SIGTERM and exits: it came before SIGKILL
  };
  // Each prefix sets how the shell meets SIGTERM. An ignored signal stays ignored in the programs
  // the shell starts, so in the second case the sleeps ignore it too and only SIGKILL ends the
  // group.
  const std::vector<Case> cases = {
      {"obeys SIGTERM", "trap 'echo term > \"$0\"; exit 1' TERM; ", true},
      {"ignores SIGTERM", "trap '' TERM; ", false},
  };
  for (const auto& c : cases) {
    // The first case leaves the marker behind, which would otherwise count against the second.
    fs::remove(marker);
    ProcessOptions options{
        .argv = {"sh", "-c", c.script + "sleep 1000 & echo $!; sleep 1000 & echo $!; echo $$; wait", marker.string()}};
    std::vector<pid_t> pids;
    auto output = with_deadline([&](std::stop_token deadline) {
      std::stop_source stop;
      // Passes the deadline on to this run's own stop source, so the callback and the deadline can
      // both end the run through one token.
      std::stop_callback forward(deadline, [&stop] { stop.request_stop(); });
      LineCallbacks callbacks{.on_stdout_line = [&](std::string_view line) {
        pids.push_back(std::stoi(std::string(line)));
        // The shell prints its own ID last, after starting both sleeps, so at the third line the
        // whole group exists and cancelling has all three processes to end.
        if (pids.size() == 3) stop.request_stop();
      }};
      return run_process_by_lines(options, callbacks, stop.get_token());
    });
    ASSERT_FALSE(output) << c.name;
    EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled) << c.name;
    ASSERT_EQ(pids.size(), 3U) << c.name;
    // There is no waiting here: the group must already be gone when the run returns.
    for (pid_t pid : pids) EXPECT_FALSE(process_alive(pid)) << c.name << ": process " << pid << " is left";
    // The marker shows that the trapping shell had time to act on SIGTERM before any SIGKILL; the
    // other shell never writes one.
    EXPECT_EQ(fs::exists(marker), c.traps_term) << c.name;
  }
}

TEST(ProcessRunner, CancellingReachesAChildThatClosedItsOutputs) {
  TemporaryFolder folder;
  const fs::path closed = folder.path() / "closed";
  std::stop_source stop;
  // Written by the line callback and read by the cancelling thread, hence atomic; 0 means not
  // reported yet.
  std::atomic<pid_t> pid = 0;
  // Cancel only once the child has reported itself and then closed its outputs, which it marks
  // with a file once they are closed.
  std::jthread canceller([&stop, &pid, &closed](std::stop_token done) {
    // A child that never gets as far as the marker is still cancelled after a minute, so the run
    // cannot hang; the checks after the run then tell what was missing.
    const auto ceiling = std::chrono::steady_clock::now() + 60s;
    while ((pid.load() == 0 || !fs::exists(closed)) && !done.stop_requested() &&
           std::chrono::steady_clock::now() < ceiling) {
      std::this_thread::sleep_for(10ms);
    }
    stop.request_stop();
  });
  LineCallbacks callbacks{.on_stdout_line = [&](std::string_view line) { pid = std::stoi(std::string(line)); }};
  // The order matters: the ID goes out while the pipe is open, then both outputs move to
  // /dev/null, and only then is the marker made. The final exec keeps the same process ID for the
  // sleep.
  ProcessOptions options = shell("echo $$; exec >/dev/null 2>&1; : > \"$0\"; exec sleep 1000");
  options.argv.push_back(closed.string());
  auto output = run_process_by_lines(options, callbacks, stop.get_token());
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled);
  EXPECT_TRUE(fs::exists(closed)) << "cancelled before the child closed its outputs";
  // Must come before the next check, since an ID of 0 has no /proc entry and would pass for a
  // process that has ended.
  ASSERT_GT(pid.load(), 0);
  EXPECT_FALSE(process_alive(pid.load()));
}

TEST(ProcessRunner, OutputUpToItsLimitIsKeptAndOneByteMoreKillsTheGroup) {
  struct Case {
    std::string script;
    std::size_t limit;
    bool too_large;
  };
  // The limit is the largest size still accepted: 65536 bytes pass at 65536 and 65537 do not. At 0
  // a silent child succeeds and a single byte is already too much.
  const std::vector<Case> cases = {
      {"head -c 65536 /dev/zero", 65536, false},
      {"head -c 65537 /dev/zero", 65536, true},
      {"true", 0, false},
      {"printf x", 0, true},
  };
  for (const auto& c : cases) {
    ProcessOptions options = shell(c.script);
    options.stdout_limit = c.limit;
    auto output = run_with_deadline(options);
    if (c.too_large) {
      ASSERT_FALSE(output) << c.script;
      EXPECT_EQ(output.error().kind, ProcessErrorKind::output_too_large) << c.script;
    } else {
      ASSERT_TRUE(output) << c.script << ": " << output.error().message;
      EXPECT_EQ(output->stdout_bytes.size(), c.limit) << c.script;
    }
  }
}

TEST(ProcessRunner, AChildThatPrintsWithoutEndIsKilledAtItsLimit) {
  // The shell and the child it started both go, although neither would stop by itself and the
  // shell ignores SIGTERM.
  ProcessOptions options = shell("trap '' TERM; echo $$ >&2; (sleep 0.3; exec yes) & echo $! >&2; wait");
  // The limit is for standard output, so the process IDs travel over standard error. The 0.3
  // second pause gives the shell time to write the second ID before yes passes the limit and the
  // group is killed.
  options.stdout_limit = 1000;
  std::vector<pid_t> pids;
  auto output = with_deadline([&](std::stop_token stop) {
    return run_process_by_lines(
        options, {.on_stderr_line = [&](std::string_view line) { pids.push_back(std::stoi(std::string(line))); }},
        stop);
  });
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::output_too_large);
  ASSERT_EQ(pids.size(), 2U);
  for (pid_t pid : pids) EXPECT_FALSE(process_alive(pid)) << "process " << pid << " is left";
}

TEST(ProcessRunner, DiscardedErrorOutputIsNeitherKeptNorPassedOn) {
  // "test -c" holds for a character device such as /dev/null and not for a pipe. The word on
  // standard output therefore shows that the child's error stream really is a device and not a
  // pipe that is read and thrown away.
  ProcessOptions options = shell("echo gone >&2; test -c /dev/stderr && echo null");
  options.discard_stderr = true;
  auto output = run_with_deadline(options);
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->stdout_bytes, "null\n");
  EXPECT_EQ(output->stderr_bytes, "");
}

TEST(ProcessRunner, StartsNothingWhenAlreadyCancelled) {
  TemporaryFolder folder;
  std::stop_source stop;
  stop.request_stop();
  // The stop was requested before the call, so touch must not run even briefly; the file it would
  // make is the evidence.
  auto output = run_process({.argv = {"touch", (folder.path() / "ran").string()}}, stop.get_token());
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled);
  EXPECT_FALSE(fs::exists(folder.path() / "ran"));
}

TEST(ProcessRunner, HandsOverLinesWhileTheChildRuns) {
  std::vector<std::string> lines;
  auto output = with_deadline([&](std::stop_token deadline) {
    std::stop_source stop;
    std::stop_callback forward(deadline, [&stop] { stop.request_stop(); });
    LineCallbacks callbacks{.on_stdout_line = [&](std::string_view line) {
      lines.emplace_back(line);
      // The child would sleep on for a thousand seconds, so both lines can arrive in time only if
      // they are handed over before it ends.
      if (lines.size() == 2) stop.request_stop();
    }};
    return run_process_by_lines(shell("echo first; echo second; exec sleep 1000"), callbacks, stop.get_token());
  });
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

TEST(ProcessRunner, LinesAreDecodedWithSplitCharactersKeptWhole) {
  std::vector<std::string> lines;
  LineCallbacks callbacks{.on_stdout_line = [&](std::string_view line) { lines.emplace_back(line); }};
  // The pause makes the two halves of "é" arrive in separate reads.
  auto output = with_deadline([&](std::stop_token stop) {
    return run_process_by_lines(
        shell(R"(printf 'caf\303'; sleep 0.3; printf '\251\n\377x\n\nlast\342\202'; printf '\377' >&2)"), callbacks,
        stop);
  });
  ASSERT_TRUE(output) << output.error().message;
  // The bytes C3 and A9 meet across two reads and form one character. FF is invalid and becomes
  // one replacement; the two line ends in a row give an empty line. E2 82 begins a character that
  // the end of output cuts off, which gives one replacement, and this last line is delivered
  // although no line end follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"caf\xC3\xA9", std::string(R) + "x", "", "last" + std::string(R)}));
  // Standard output went to the callback, so nothing of it is kept. Standard error has no
  // callback: its raw byte is captured, and only stderr_text() replaces it.
  EXPECT_EQ(output->stdout_bytes, "");
  EXPECT_EQ(output->stderr_bytes, "\xFF");
  EXPECT_EQ(output->stderr_text(), R);
}

TEST(ProcessRunner, TextOutputsReplaceInvalidBytes) {
  auto output = run_with_deadline(shell(R"(printf 'a\377b\300\257c')"));
  ASSERT_TRUE(output) << output.error().message;
  // FF gives one replacement and C0 AF gives two: C0 can start no valid character, and AF is a
  // continuation byte with nothing before it.
  EXPECT_EQ(output->stdout_text(), "a" + std::string(R) + "b" + std::string(R) + std::string(R) + "c");
}

TEST(ProcessRunner, LineReaderStillDrainsTheOtherOutput) {
  struct Case {
    std::string script;
    bool lines_on_stdout;
  };
  const std::vector<Case> cases = {
      {"head -c 20971520 /dev/zero >&2; echo done", true},
      {"head -c 20971520 /dev/zero; echo done >&2", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    LineCallback collect = [&](std::string_view line) { lines.emplace_back(line); };
    LineCallbacks callbacks;
    (c.lines_on_stdout ? callbacks.on_stdout_line : callbacks.on_stderr_line) = collect;
    auto output =
        with_deadline([&](std::stop_token stop) { return run_process_by_lines(shell(c.script), callbacks, stop); });
    ASSERT_TRUE(output) << c.script << ": " << output.error().message;
    EXPECT_EQ(lines, std::vector<std::string>{"done"}) << c.script;
    // The output without a callback has to be read and captured all the same. If it were left
    // alone, head would block on the full pipe and the shell would never reach its "done".
    const std::string& other = c.lines_on_stdout ? output->stderr_bytes : output->stdout_bytes;
    EXPECT_EQ(other.size(), twenty_megabytes) << c.script;
  }
}

// Progress that a program redraws in place ends each state with '\r': with the option every state
// is a line, across reads, and "\r\n" leaves one empty line between them; without it '\r' stays.
TEST(ProcessRunner, LineReaderSplitsAtCarriageReturnsWhenAsked) {
  struct Case {
    bool split_at_carriage_return;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {true, {"a", "b", "", "c 1%", "c 2%", "d"}},
      {false, {"a\rb\r", "c 1%\rc 2%\rd"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    LineCallbacks callbacks{.on_stderr_line = [&](std::string_view line) { lines.emplace_back(line); },
                            .split_at_carriage_return = c.split_at_carriage_return};
    auto output = with_deadline([&](std::stop_token stop) {
      // The pause puts the '\r' that ends "c 1%" at the start of a later read, so the reader must
      // hold the unfinished line until then. The last state, "d", has no ending and comes when the
      // output ends. "%%" prints a single '%'.
      return run_process_by_lines(shell(R"(printf 'a\rb\r\nc 1%%' >&2; sleep 0.2; printf '\rc 2%%\rd' >&2)"), callbacks,
                                  stop);
    });
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(lines, c.lines) << c.split_at_carriage_return;
  }
}

// The line reader's tick comes while the child is silent, so a caller can stop it on a flag of its
// own without a second thread.
TEST(ProcessRunner, LineReaderTicksWhileTheChildIsSilent) {
  std::stop_source stop;
  int ticks = 0;
  LineCallbacks callbacks{.on_tick =
                              [&] {
                                // Waiting for the third tick shows that ticks repeat. Nothing else
                                // stops this run, as the child sleeps and prints nothing.
                                if (++ticks == 3) stop.request_stop();
                              },
                          .tick_interval = 20ms};
  auto output = run_process_by_lines(shell("exec sleep 1000"), callbacks, stop.get_token());
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled);
}

// Descriptors of this program stay here, also one opened without close-on-exec: the child has its
// three standard streams and nothing else.
TEST(ProcessRunner, TheChildGetsOnlyItsStandardStreams) {
  // Opened without O_CLOEXEC, so a plain fork and exec would pass it on to the child.
  const FileDescriptor inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(inheritable.is_open());
  for (const bool with_input : {false, true}) {
    // The shell stays the process listed: a program it ran in its place could open files of its
    // own while starting (sleep opens the locale archive), and those are not the runner's.
    ProcessOptions options = shell("echo $$; while :; do sleep 1; done");
    if (with_input) options.stdin_bytes = "input";
    std::vector<std::string> descriptors;
    auto output = with_deadline([&](std::stop_token deadline) {
      std::stop_source stop;
      std::stop_callback forward(deadline, [&stop] { stop.request_stop(); });
      LineCallbacks callbacks{.on_stdout_line = [&](std::string_view pid) {
        // The folder is read by the test process and not by the child, so the listing adds no
        // descriptor of its own to what it finds.
        for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::string(pid) / "fd")) {
          descriptors.push_back(entry.path().filename().string());
        }
        stop.request_stop();
      }};
      return run_process_by_lines(options, callbacks, stop.get_token());
    });
    ASSERT_FALSE(output) << with_input;
    // Directory entries come in no fixed order.
    std::ranges::sort(descriptors);
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"})) << "with input: " << with_input;
  }
}

TEST(ProcessRunner, StreamingHandsOverPiecesAsTheyArrive) {
  std::string out;
  std::string err;
  auto output = with_deadline([&](std::stop_token deadline) {
    std::stop_source stop;
    std::stop_callback forward(deadline, [&stop] { stop.request_stop(); });
    const auto check = [&] {
      // The two streams may arrive in either order and in several pieces, so both callbacks run
      // this check after adding theirs. Neither text ends in a line end, which shows that chunks
      // are not held back until one comes.
      if (out == "no line end" && err == "nor here") stop.request_stop();
    };
    StreamCallbacks callbacks{
        .on_stdout_chunk =
            [&](std::string_view bytes) {
              out += bytes;
              check();
            },
        .on_stderr_chunk =
            [&](std::string_view bytes) {
              err += bytes;
              check();
            },
    };
    return run_process_streaming(shell("printf 'no line end'; printf 'nor here' >&2; exec sleep 1000"), callbacks,
                                 stop.get_token());
  });
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled);
  EXPECT_EQ(out, "no line end");
  EXPECT_EQ(err, "nor here");

  std::string pieces;
  auto streamed = with_deadline([&](std::stop_token stop) {
    // Only standard error has a callback here, so one run shows both treatments side by side: one
    // stream handed over and the other captured.
    StreamCallbacks callbacks{.on_stderr_chunk = [&](std::string_view bytes) { pieces += bytes; }};
    return run_process_streaming(shell("printf kept; printf handed >&2"), callbacks, stop);
  });
  ASSERT_TRUE(streamed) << streamed.error().message;
  EXPECT_EQ(streamed->stdout_bytes, "kept") << "a stream without a callback is captured";
  EXPECT_EQ(streamed->stderr_bytes, "");
  EXPECT_EQ(pieces, "handed");
}

// A tick says the runner has caught up: what the child wrote before the previous tick has all been
// handed over. The reader is slowed down, so that output still waits in the pipe when the child
// marks the end of its writing. Ticks also come while the child prints nothing, or this run would
// not end before its deadline.
TEST(ProcessRunner, ATickComesOnlyOnceTheEarlierOutputIsHandedOver) {
  // Must equal the count given to head in the script below.
  constexpr std::size_t size = 1'000'000;
  TemporaryFolder folder;
  const fs::path written = folder.path() / "written";
  ProcessOptions options = shell("head -c 1000000 /dev/zero; touch \"$0\"; exec sleep 1000");
  options.argv.push_back(written.string());
  std::size_t received = 0;
  bool written_at_previous_tick = false;
  // Stays empty until a tick follows one that already saw the marker, so a run cut off by the
  // deadline fails the last comparison instead of passing with a partial count.
  std::optional<std::size_t> received_at_tick;
  auto output = with_deadline([&](std::stop_token deadline) {
    std::stop_source stop;
    std::stop_callback forward(deadline, [&stop] { stop.request_stop(); });
    StreamCallbacks callbacks{
        .on_stdout_chunk =
            [&](std::string_view bytes) {
              received += bytes.size();
              std::this_thread::sleep_for(10ms);
            },
        .on_tick =
            [&] {
              // If tick 5 is the first to see the marker, tick 6 records the count. By then
              // everything written before tick 5 must have been handed over, and that is the whole
              // million bytes.
              if (written_at_previous_tick && !received_at_tick) {
                received_at_tick = received;
                stop.request_stop();
              }
              // Updated after the check above, so that a marker seen at this tick counts from the
              // next one on. Output written since the last read may still be waiting now.
              written_at_previous_tick = fs::exists(written);
            },
    };
    return run_process_streaming(options, callbacks, stop.get_token());
  });
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().kind, ProcessErrorKind::cancelled);
  EXPECT_EQ(received_at_tick, size);
}

// A process that the child left running can hold the pipes for as long as it lives; the run ends
// soon after the child's own exit all the same, with what the child wrote.
TEST(ProcessRunner, AProcessLeftRunningWithThePipesDoesNotHoldTheRun) {
  using Run = std::function<std::expected<ProcessOutput, ProcessError>(const ProcessOptions&, std::stop_token)>;
  std::vector<std::string> lines;
  const std::vector<std::pair<std::string, Run>> runs = {
      {"captured", [](const ProcessOptions& options, std::stop_token stop) { return run_process(options, stop); }},
      {"by lines",
       [&lines](const ProcessOptions& options, std::stop_token stop) {
         LineCallbacks callbacks{.on_stdout_line = [&lines](std::string_view line) { lines.emplace_back(line); }};
         return run_process_by_lines(options, callbacks, stop);
       }},
  };
  for (const auto& [name, run] : runs) {
    lines.clear();
    // Ten seconds, against the sleeper's thousand: the run may not wait for the pipes to end.
    auto output =
        with_deadline([&](std::stop_token stop) { return run(shell("echo $$; sleep 1000 & exit 3"), stop); }, 10s);
    ASSERT_TRUE(output) << name << ": " << output.error().message;
    // The child's own exit code comes through: the process still holding the pipes turns the run
    // into neither an error nor a cancellation.
    EXPECT_EQ(output->exit_code, 3) << name;
    // The callback gets its line without the line end, so that is added back to give both runs the
    // same form.
    const std::string pid_line = name == "captured" ? output->stdout_bytes : lines.empty() ? "" : lines.front() + "\n";
    // Guards the kill that follows. The printed ID is the shell's, which leads the group, and its
    // negative reaches the sleeper that is still in that group.
    ASSERT_FALSE(pid_line.empty()) << name;
    ::kill(-std::stoi(pid_line), SIGKILL);
  }
}

TEST(ProcessRunner, RunsFromManyThreadsAtOnce) {
  constexpr int threads = 8;
  constexpr int runs = 25;
  // One slot for each thread, so the threads write without a lock.
  std::vector<std::string> failures(threads);
  {
    // The threads are joined where this block ends, so the failures are read only after every
    // worker has finished.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([t, &failures] {
        for (int i = 0; i < runs; ++i) {
          // Differs for every run of every thread, so input or output that strayed into another
          // run's pipes would be noticed.
          const std::string expected = std::to_string(t) + ":" + std::to_string(i);
          ProcessOptions options{.argv = {"cat"}};
          options.stdin_bytes = expected;
          auto output = run_process(options);
          if (!output || output->stdout_bytes != expected) failures[t] = "run " + expected + " went wrong";
        }
      });
    }
  }
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
}

// The test process is the child's parent: a child that ended but was not waited for keeps its /proc
// entry as a zombie, so the entry's disappearance shows that the reaper did its work.
bool wait_until_reaped(pid_t pid, std::chrono::seconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Only the disappearance of the entry counts; a zombie, which process_alive() would call gone,
  // keeps this loop waiting.
  while (fs::exists(fs::path("/proc") / std::to_string(pid))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(ProcessRunner, DetachedChildRunsOnWithNullStreamsAndIsReaped) {
  TemporaryFolder folder;
  const fs::path report = folder.path() / "report";
  ProcessOptions options = shell(
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
      "printf '%s\\n%s\\n' \"$streams\" $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; exec sleep 1000");
  // Becomes "$0" in the script. The report is first written under another name and then moved into
  // place, so once the test sees the file it is complete.
  options.argv.push_back(report.string());
  ASSERT_TRUE(spawn_detached(options, "sleeper"));

  // Starting a detached child does not wait for its work, so the test polls for the report, for
  // ten seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::ifstream file(report);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  // Three link targets, one for each standard stream, and then the process ID. The later lines
  // index into this list and rely on the count.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], "/dev/null");
  EXPECT_EQ(lines[1], "/dev/null");
  EXPECT_EQ(lines[2], "/dev/null");
  const pid_t pid = std::stoi(lines[3]);
  EXPECT_TRUE(process_alive(pid)) << "the child ends only when told to";
  EXPECT_EQ(getpgid(pid), pid) << "the child leads a process group of its own";
  kill(pid, SIGTERM);
  // The test itself never waits for the child, so the entry can go only if the runner collects the
  // ended child in the background.
  EXPECT_TRUE(wait_until_reaped(pid)) << "process " << pid << " was left unreaped";
}

TEST(ProcessRunner, DetachedChildThatCannotStartIsReported) {
  struct Case {
    std::string name;
    ProcessOptions options;
    ProcessErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"missing program", {.argv = {"pelmor-no-such-program"}}, ProcessErrorKind::not_found},
      {"missing working folder",
       {.argv = {"true"}, .working_directory = "/nonexistent/folder"},
       ProcessErrorKind::start_failed},
      {"NUL in an argument", {.argv = {"true", std::string("a\0b", 3)}}, ProcessErrorKind::start_failed},
  };
  for (const auto& c : cases) {
    // Though nobody waits for a detached child, a failure in starting it must still come back to
    // the caller with its kind, also when it concerns the working folder or the program itself.
    auto started = spawn_detached(c.options, c.name);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().kind, c.kind) << c.name << ": " << started.error().message;
  }
}

// Everything a paced child writes to standard output, read `piece` bytes at a time.
std::string read_all_output(PacedProcess& process, std::size_t piece = 4096) {
  std::string output;
  std::vector<char> buffer(piece);
  for (;;) {
    auto count = process.read_output(buffer);
    if (!count) {
      // ADD_FAILURE and not ASSERT, which cannot be used in a function that returns a value. The
      // caller then goes on with the output read so far.
      ADD_FAILURE() << count.error().message;
      return output;
    }
    // A count of 0 is the end of the output, and a read may bring fewer bytes than the buffer
    // holds, so just `count` of them are appended.
    if (*count == 0) return output;
    output.append(buffer.data(), *count);
  }
}

// Starts a paced child that is killed should the test not be done with it in time.
template <class Test>
void with_paced_child(const ProcessOptions& options, std::size_t error_limit, Test test,
                      std::chrono::seconds limit = 60s) {
  auto started = start_process_paced(options, error_limit);
  // A failure here leaves only this helper: `test` is not run, and the calling test goes on after
  // the call.
  ASSERT_TRUE(started) << started.error().message;
  PacedProcess& process = **started;
  with_deadline(
      [&](std::stop_token deadline) {
        // Destroyed when the lambda returns, while `started` still owns the process, so the
        // deadline can never reach a process that is gone.
        std::stop_callback kill(deadline, [&process] { process.kill(); });
        test(process);
        return 0;
      },
      limit);
}

// The child writes a megabyte to standard error before its first byte of output: only a runner that
// reads standard error all along lets it get that far while the test reads slowly.
// A child whose group goes silent (a peer that stopped answering) is ended after its silence limit
// together with what it started; one that keeps reading or writing, however slowly, runs to its end.
TEST(ProcessRunner, AGroupSilentForItsLimitIsEndedAndABusyOneIsNot) {
  TemporaryFolder folder;
  const fs::path pid_file = folder.path() / "grandchild";
  // The busy scripts pause twelve times for 0.25 seconds, which together is at least the 3 seconds
  // of their limit, so a limit on the whole run instead of on silence would end them too. The
  // reading script prints nothing, so its reads alone have to count as activity.
  const struct {
    std::string name;
    std::string script;
    bool ended_as_silent;
  } cases[] = {
      {"waits on nothing", "sleep 30 & echo $! > '" + pid_file.string() + "'; wait", true},
      {"writes now and then", "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo tick; sleep 0.25; done", false},
      {"reads now and then", "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do head -c 1 /dev/zero >/dev/null; sleep 0.25; done",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options = shell(c.script);
    // A busy group's pauses are a twelfth of its limit, so that a loaded machine stalling it for a
    // while still leaves it busy.
    options.silence_limit = c.ended_as_silent ? 1s : 3s;
    const auto output = run_with_deadline(options);
    if (!c.ended_as_silent) {
      ASSERT_TRUE(output) << output.error().message;
      EXPECT_TRUE(output->succeeded());
      continue;
    }
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().kind, ProcessErrorKind::silent) << output.error().message;
    std::ifstream file(pid_file);
    pid_t grandchild = 0;
    ASSERT_TRUE(file >> grandchild);
    // The grandchild is not the test's own child and cannot be waited for, so its end is polled
    // for up to five seconds.
    for (int i = 0; i < 500 && process_alive(grandchild); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_alive(grandchild)) << "the silent group's other process runs on";
  }
}

TEST(PacedProcess, StandardErrorIsDrainedAndCutWhileOutputIsReadSlowly) {
  const ProcessOptions options =
      shell("head -c 1000000 /dev/zero | tr '\\0' e >&2; echo first; head -c 300000 /dev/zero | tr '\\0' o; exit 4");
  // Of the million error bytes 65536 are kept. The others must still be read and dropped, or the
  // child would block before it writes "first".
  with_paced_child(options, 65536, [](PacedProcess& process) {
    // A hundred bytes at a time makes at least 3001 reads for 300006 bytes, which keeps the test a
    // slow reader.
    const std::string output = read_all_output(process, 100);
    // The 6 is the length of "first" with its line end.
    EXPECT_EQ(output.size(), 6U + 300000U);
    EXPECT_TRUE(output.starts_with("first\no"));
    auto ended = process.wait();
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(ended->exit_code, 4);
    EXPECT_EQ(ended->stderr_bytes, std::string(65536, 'e'));
  });
}

TEST(PacedProcess, DroppingItKillsTheGroupAndReapsTheChild) {
  auto started = start_process_paced(shell("sleep 1000 & echo $!; echo $$; wait"), 1024);
  ASSERT_TRUE(started) << started.error().message;
  std::string lines;
  std::vector<char> buffer(64);
  // One read may bring only part of the two lines, so reading goes on until both line ends are
  // there. A count of 0 fails the test, as the loop would otherwise not end.
  while (std::count(lines.begin(), lines.end(), '\n') < 2) {
    auto count = (*started)->read_output(buffer);
    ASSERT_TRUE(count && *count > 0);
    lines.append(buffer.data(), *count);
  }
  const auto line_end = lines.find('\n');
  const pid_t sleeper = std::stoi(lines.substr(0, line_end));
  const pid_t child = std::stoi(lines.substr(line_end + 1));
  // Destroys the process object while its child still runs. The child must be killed and reaped by
  // the time this returns, as the next check does not wait.
  started->reset();
  EXPECT_FALSE(fs::exists(fs::path("/proc") / std::to_string(child))) << "the child was not reaped";
  // The sleeper is not this test's child: it is gone once it is dead, reaped or not.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (process_alive(sleeper) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process_alive(sleeper)) << "process " << sleeper << " is left";
}

TEST(PacedProcess, AKillFromAnotherThreadEndsTheOutput) {
  with_paced_child(shell("echo $$; exec sleep 1000"), 1024, [](PacedProcess& process) {
    std::vector<char> buffer(64);
    auto first = process.read_output(buffer);
    // Having read the ID, the test knows that the child runs and that its only output has been
    // taken, so whatever follows can only be the end.
    ASSERT_TRUE(first && *first > 0);
    std::jthread killer([&process] { process.kill(); });
    // The child prints nothing more and would sleep on, so this read ends because of the kill from
    // the other thread, and ends as an ordinary end of output, not an error.
    EXPECT_EQ(read_all_output(process), "");
    auto ended = process.wait();
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(ended->signal, SIGKILL);
  });
}

// As with run_process, a process the child left running does not hold the reads for long.
TEST(PacedProcess, OutputEndsSoonAfterTheChildExitsWhateverHoldsThePipes) {
  with_paced_child(
      shell("sleep 1000 & echo $!; exit 3"), 1024,
      [](PacedProcess& process) {
        // The sleep inherits the output pipe and would keep it open for a thousand seconds; the
        // reads must end by themselves within this test's ten. The one line read is the sleeper's
        // ID, by which it is killed at the end.
        const std::string output = read_all_output(process);
        auto ended = process.wait();
        ASSERT_TRUE(ended) << ended.error().message;
        EXPECT_EQ(ended->exit_code, 3);
        ASSERT_FALSE(output.empty());
        ::kill(std::stoi(output), SIGKILL);
      },
      10s);
}

TEST(PacedProcess, AChildThatCannotStartIsReported) {
  struct Case {
    std::string name;
    ProcessOptions options;
    ProcessErrorKind kind;
    std::string message;
  };
  // The message is searched for as a part of the error text; for the working folder that part
  // includes the system's own reason, so the cause must survive the way back from the failed
  // start.
  const std::vector<Case> cases = {
      {"missing program", {.argv = {"pelmor-no-such-program"}}, ProcessErrorKind::not_found, "program not found"},
      {"missing working folder",
       {.argv = {"true"}, .working_directory = "/nonexistent/folder"},
       ProcessErrorKind::start_failed,
       "cannot enter the working folder \"/nonexistent/folder\": No such file or directory"},
  };
  for (const auto& c : cases) {
    auto started = start_process_paced(c.options, 1024);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().kind, c.kind) << c.name;
    EXPECT_NE(started.error().message.find(c.message), std::string::npos) << c.name << ": " << started.error().message;
  }
}

}  // namespace
}  // namespace pelmor::support
