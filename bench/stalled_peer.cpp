/*
 * Measures how much local repository commands slow down while network work hangs on a server that
 * accepts connections and stays silent. It builds a throwaway git repository, points the avatar
 * sources and both remotes at a loopback listener, and times the same commands three times: idle,
 * during avatar look-ups and during fetches. Everything goes through one registry, so the timed
 * commands share its pools with the hanging work. The idle pass has to come first because the
 * later figures are divided by it, and each batch of hanging work is drained before the next
 * begins. A last part times how quickly a waiting HTTP request ends once it is stopped.
 */
#include "stalled_peer.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/avatar_service.h"
#include "commands/app_state.h"
#include "commands/avatar_commands.h"
#include "commands/branch_commands.h"
#include "commands/commit_history_commands.h"
#include "commands/sync_commands.h"
#include "commands/working_copy_commands.h"
#include "ipc/app_handle.h"
#include "ipc/command_registry.h"
#include "ipc/managed_state.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/http_client.h"
#include "support/process_runner.h"
#include "support/task_pool.h"
#include "support/thread_role.h"

namespace pelmor::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view name = "stalled peer";
// Serves both as the number of commits, each with its own author address, and as the number of
// look-ups, so no two look-ups ask for the same address.
constexpr int look_ups = 32;
constexpr int fetches = 16;
// Short enough that the hanging fetches end soon after the measurement.
constexpr int low_speed_seconds = 10;

// Stands in for the application's windows: showing one succeeds without effect, none is visible,
// and events are dropped.
class NoWindows final : public AppHandle {
 public:
  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  bool is_window_visible(std::string_view) const override { return false; }
  void emit_event(std::string_view, const nlohmann::ordered_json&, std::optional<std::string_view>) override {}
};

// A loopback port that takes every connection and never answers, as a forge behind a tunnel that
// is down does; it counts the connections it took.
class SilentHost {
 public:
  // The port in the address stays zero, so the kernel picks a free one and getsockname reads it
  // back for origin(). If a step fails, ok_ stays false and the thread ends at its first failed
  // accept. The thread starts last, once the socket it uses is set up.
  SilentHost() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ok_ = ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(socket_, 128) == 0 &&
          ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this] {
      while (true) {
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        const std::lock_guard lock(mutex_);
        // The descriptor is kept open and never read or written, which leaves the peer waiting;
        // closing it here would end the wait at once.
        connections_.push_back(connection);
      }
    });
  }
  // The order matters: the shutdown makes the blocked accept4 fail, which ends the thread so that
  // the join can return. The listening socket is closed only after that, so the thread never calls
  // accept4 on a descriptor number that has been reused.
  ~SilentHost() {
    ::shutdown(socket_, SHUT_RDWR);
    accepting_.join();
    // No lock is needed, as the only thread that adds connections has been joined.
    for (const int connection : connections_) ::close(connection);
    ::close(socket_);
  }
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;

  bool ok() const { return ok_; }
  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port_); }
  // Takes the lock because the accepting thread may be adding a connection. The count only grows,
  // so callers detect new arrivals by comparing it with an earlier value.
  std::size_t connections() {
    const std::lock_guard lock(mutex_);
    return connections_.size();
  }

 private:
  int socket_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::thread accepting_;
};

// Runs git with the repository as its working directory; a run that gives no result and one that
// does not succeed both return false.
bool git(const fs::path& repository, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "git");
  const auto output = support::run_process({.argv = std::move(arguments), .working_directory = repository});
  return output && output->succeeded();
}

// One tracked file with a change in the work tree, a short history by `look_ups` authors, and a
// remote on the silent host.
bool make_repository(const fs::path& repository, const std::string& remote) {
  fs::create_directories(repository);
  if (!git(repository, {"init", "-q", "-b", "main"})) return false;
  for (int author = 0; author < look_ups; ++author) {
    std::ofstream(repository / "notes.txt") << fmt::format("line {}\n", author);
    if (!git(repository, {"add", "notes.txt"}) ||
        !git(repository, {"commit", "-q", "-m", fmt::format("change {}", author),
                          fmt::format("--author=Author {0} <author{0}@example.com>", author)})) {
      return false;
    }
  }
  // Left uncommitted, so that the diff request has a change to show.
  std::ofstream(repository / "notes.txt") << "changed in the work tree\n";
  return git(repository, {"remote", "add", "origin", remote + "/group/project.git"}) &&
         git(repository, {"remote", "add", "silent", "git://" + remote.substr(remote.find("127.")) + "/project.git"}) &&
         git(repository, {"config", "http.lowSpeedTime", std::to_string(low_speed_seconds)});
}

// Turns the registry's reply callback into a blocking call. One instance serves the whole run, and
// its calls are made one after another.
struct Calls {
  CommandRegistry& registry;
  std::string failure{};  // the first failed call's command and answer

  // The time from the call to its answer; negative when it failed.
  double time(const std::string& command, const nlohmann::json& payload) {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool ok = false;
    InvokeMessage message{.command = command, .payload_json = payload.dump()};
    // The callback refers to locals of this function, which stay alive because time() does not
    // return before done is set. It notifies with the lock held, so the waiter cannot wake, return
    // and destroy the condition variable while it is still in use.
    message.reply = ReplyHandle([&](bool succeeded, std::string json) {
      const std::lock_guard lock(mutex);
      if (!succeeded && failure.empty()) failure = command + ": " + json;
      done = true;
      ok = succeeded;
      answered.notify_all();
    });
    const auto started = Clock::now();
    registry.handle(std::move(message));
    std::unique_lock lock(mutex);
    // The predicate also covers a reply that arrives before the wait begins, whose notification
    // would otherwise be missed.
    answered.wait(lock, [&] { return done; });
    const double taken = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    return ok ? taken : -1;
  }
};

struct Figures {
  double median = 0;
  double worst = 0;
};

// Needs at least one time, since it indexes the middle and takes the last. With an even count the
// median is the upper of the two middle values: for 30 times it is index 15, the sixteenth
// smallest. Failed calls count as -1 and sort to the front.
Figures figures(std::vector<double> times) {
  std::ranges::sort(times);
  return {times[times.size() / 2], times.back()};
}

}  // namespace

void report_stalled_peer(int rounds) {
  // Declared first and so destroyed last, after the registry and the pools whose work may hold
  // connections to it.
  SilentHost host;
  // The process id keeps runs at the same time apart; the repository and the config path both lie
  // under this folder, which is removed at the end.
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-stalled-peer-{}", ::getpid());
  const fs::path repository = folder / "repo";
  if (!host.ok() || !make_repository(repository, host.origin())) {
    fmt::print("{:<32} failed: no repository or no loopback port\n", name);
    return;
  }
  auto state = std::make_shared<AppState>();
  state->settings()->initialise_config(folder / "config.toml");
  // Every source on the silent host, with the real time-out: nothing leaves the loopback interface.
  state->avatar =
      std::make_shared<avatar::AvatarService>(settings::AvatarProviderMode::libravatar, true,
                                              avatar::standard_avatar_sources({.libravatar_origin = host.origin(),
                                                                               .github_web_host = "github.invalid",
                                                                               .github_web_origin = host.origin(),
                                                                               .github_api_origin = host.origin()}));
  NoWindows app;
  ManagedState managed;
  managed.manage(state);
  support::TaskPool pool(command_pool_threads(), support::ThreadStart::at_once, support::ThreadRole::commands);
  support::TaskPool blocking_pool(blocking_pool_threads, support::ThreadStart::on_demand,
                                  support::ThreadRole::blocking);
  CommandRegistry registry(app, managed, pool, blocking_pool);
  commands::register_working_copy_commands(registry);
  commands::register_commit_history_commands(registry);
  commands::register_avatar_commands(registry);
  commands::register_branch_commands(registry);
  commands::register_sync_commands(registry);
  Calls calls{registry};

  const std::string path = repository.string();
  // The position in this list also indexes idle, busy and fetching_times, which is how the report
  // pairs the three passes of one command.
  const std::vector<std::pair<std::string, nlohmann::json>> commands = {
      {"get_repo_status", {{"request", {{"repoPath", path}}}}},
      {"get_commit_history", {{"request", {{"repoPath", path}, {"limit", 100}}}}},
      {"get_diff", {{"request", {{"repoPath", path}, {"filePath", "notes.txt"}, {"staged", false}}}}},
      {"get_branches", {{"request", {{"repoPath", path}}}}},
  };
  // Enough calls for a steady median on a loaded machine, well within the look-ups' time-out.
  const int runs = std::max(rounds * 4, 30);
  const auto measure = [&](const std::string& command, const nlohmann::json& payload) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) times.push_back(calls.time(command, payload));
    return times;
  };
  std::vector<std::vector<double>> idle;
  for (const auto& [command, payload] : commands) idle.push_back(measure(command, payload));

  // The Log's look-ups, all at once, as its first page asks for them.
  std::atomic<int> answered = 0;
  const auto asked = Clock::now();
  std::atomic<long long> last_answer_ns = 0;
  for (int author = 0; author < look_ups; ++author) {
    InvokeMessage message{
        .command = "fetch_avatar",
        .payload_json =
            nlohmann::json{{"email", fmt::format("author{}@example.com", author)}, {"repoPath", path}}.dump()};
    message.reply = ReplyHandle([&](bool, std::string) {
      // Stored before the counter is raised, so once the counter shows all look-ups answered, the
      // time of every answer has been written.
      last_answer_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - asked).count();
      ++answered;
    });
    registry.handle(std::move(message));
  }
  // Waits until a look-up has really reached the host, at most two seconds, so that the
  // measurement does not begin before anything hangs.
  while (host.connections() == 0 && Clock::now() - asked < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool hanging = answered == 0;
  std::vector<std::vector<double>> busy;
  for (const auto& [command, payload] : commands) busy.push_back(measure(command, payload));
  // Read before the drain below, which would make it false every time. Together with the earlier
  // check it shows that no look-up was answered at the start and at least one was still open at
  // the end.
  const bool still_hanging = answered < look_ups;
  while (answered < look_ups) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // Sixteen fetches of the remote on the silent host, half over http:// and half over git://.
  std::atomic<int> fetched = 0;
  std::atomic<int> told_silent = 0;
  // The look-ups' connections are already in the count, so the wait below looks for growth from
  // here.
  const std::size_t reached_before = host.connections();
  const auto fetching = Clock::now();
  std::atomic<long long> last_fetch_ns = 0;
  for (int fetch = 0; fetch < fetches; ++fetch) {
    InvokeMessage message{
        .command = "fetch_remote",
        .payload_json =
            nlohmann::json{{"request", {{"repoPath", path}, {"remote", fetch % 2 == 0 ? "origin" : "silent"}}}}.dump()};
    message.reply = ReplyHandle([&](bool ok, std::string json) {
      last_fetch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - fetching).count();
      // Recognises the answer by its wording, so changing that phrase in the fetch command lowers
      // this count without any failure here.
      if (!ok && json.find("did not answer") != std::string::npos) ++told_silent;
      ++fetched;
    });
    registry.handle(std::move(message));
  }
  // Goes on once the count has risen by sixteen, or after five seconds if fewer connections
  // arrive.
  while (host.connections() < reached_before + fetches && Clock::now() - fetching < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool fetches_hanging = fetched == 0;
  std::vector<std::vector<double>> fetching_times;
  for (const auto& [command, payload] : commands) fetching_times.push_back(measure(command, payload));
  const bool fetches_still_hanging = fetched < fetches;
  while (fetched < fetches) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  for (std::size_t i = 0; i < commands.size(); ++i) {
    // A single negative time marks the row, because -1 values also pull its median down. A ratio
    // divides by the idle figure: 6 ms against 2 ms prints 3.00.
    const auto failed_in = [](const std::vector<double>& times) {
      return std::ranges::any_of(times, [](double t) { return t < 0; });
    };
    const bool failed = failed_in(idle[i]) || failed_in(busy[i]) || failed_in(fetching_times[i]);
    const auto quiet = figures(idle[i]);
    const auto loaded = figures(busy[i]);
    const auto fetched_meanwhile = figures(fetching_times[i]);
    fmt::print(
        "{:<32} {:<18} idle median {:>7.2f} ms worst {:>7.2f} ms   look-ups hanging median {:>7.2f} worst {:>7.2f} "
        "(ratio {:.2f} / {:.2f})   {} fetches hanging median {:>7.2f} worst {:>7.2f} (ratio {:.2f} / {:.2f}; aim "
        "under 3){}\n",
        name, commands[i].first, quiet.median, quiet.worst, loaded.median, loaded.worst, loaded.median / quiet.median,
        loaded.worst / quiet.worst, fetches, fetched_meanwhile.median, fetched_meanwhile.worst,
        fetched_meanwhile.median / quiet.median, fetched_meanwhile.worst / quiet.worst,
        failed ? "  (failed: " + calls.failure + ")" : std::string());
  }
  fmt::print("{:<32} {} look-ups: all answered after {:.0f} ms, {} connections reached the host{}\n", name, look_ups,
             static_cast<double>(last_answer_ns.load()) / 1e6, host.connections(),
             hanging && still_hanging ? "" : "  (the look-ups did not hang throughout the measurement!)");
  fmt::print(
      "{:<32} {} fetches: all answered after {:.0f} ms (low-speed time {} s), {} saying the remote did not "
      "answer{}\n",
      name, fetches, static_cast<double>(last_fetch_ns.load()) / 1e6, low_speed_seconds, told_silent.load(),
      fetches_hanging && fetches_still_hanging ? "" : "  (the fetches did not hang throughout the measurement!)");

  // A request waiting on the silent host, stopped once the host has its connection: how soon
  // after the stop it answers.
  const support::HttpClient client({.timeout = std::chrono::seconds(30), .no_proxy = true});
  std::vector<double> stops;
  bool stop_failed = false;
  for (int run = 0; run < std::max(rounds, 10); ++run) {
    std::stop_source stop;
    const std::size_t before = host.connections();
    Clock::time_point stopped_at;
    std::jthread stopper([&] {
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (host.connections() == before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Written by the stopper thread and read only after the join, which makes the plain variable
      // enough.
      stopped_at = Clock::now();
      stop.request_stop();
    });
    const auto answer = client.perform({.url = host.origin() + "/stopped", .stop = stop.get_token()});
    // Taken before the join, so that waiting for the stopper thread to finish is not counted.
    const auto answered_at = Clock::now();
    stopper.join();
    // An answer counts as a failure too, and the error is looked at only when there is no answer.
    // One bad run marks the whole line.
    stop_failed = stop_failed || answer || answer.error().kind != support::HttpFailureKind::stopped;
    stops.push_back(std::chrono::duration<double, std::milli>(answered_at - stopped_at).count());
  }
  const auto stopped = figures(stops);
  fmt::print("{:<32} a waiting request stopped: answered {:.1f} ms after the stop (median), worst {:.1f} ms{}\n", name,
             stopped.median, stopped.worst, stop_failed ? "  (failed: not ended as stopped)" : "");
  // With an error code the removal does not throw on a file system error, so a failed clean-up
  // leaves the printed results standing.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace pelmor::bench
