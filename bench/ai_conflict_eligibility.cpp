/*
 * Builds a temporary git repository stopped in a merge, then times the eligibility command as it
 * passes through the command registry and the two task pools. The repository, the state and the
 * registry are set up once, before any clock starts. A round first asks about one file and waits
 * for the answer, then asks about the whole set and queues a second command behind it. Answers
 * collects the replies under a mutex while the calling thread blocks in wait_for. The three lists
 * of times are sorted and printed at the end, and the temporary folder is removed.
 */
#include "ai_conflict_eligibility.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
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

#include "ai/ai_extension_state.h"
#include "commands/ai_conflict_commands.h"
#include "commands/app_state.h"
#include "ipc/app_handle.h"
#include "ipc/command_registry.h"
#include "ipc/managed_state.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/process_runner.h"
#include "support/task_pool.h"

namespace pelmor::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sets both how many files write_files creates and how many requests a batch sends, so each batch
// index names a file that exists.
constexpr int files = 200;
constexpr std::string_view name = "AI conflict eligibility";

// Shows no window and drops events, so delivering them to a page adds nothing to the times.
class NoWindows final : public AppHandle {
 public:
  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  bool is_window_visible(std::string_view) const override { return false; }
  void emit_event(std::string_view, const nlohmann::ordered_json&, std::optional<std::string_view>) override {}
};

// Puts the program name in front, so callers pass just the subcommand and its options. False means
// either that the process gave no result or that git reported failure; a caller that expects
// failure has to tell the two apart itself.
bool git(const fs::path& repository, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "git");
  const auto output = support::run_process({.argv = std::move(arguments), .working_directory = repository});
  return output && output->succeeded();
}

// Each file a few KiB of source lines around one line both branches changed.
void write_files(const fs::path& repository, std::string_view side) {
  for (int file = 0; file < files; ++file) {
    std::ofstream out(repository / fmt::format("src/file_{:03}.txt", file));
    // The 40 lines before and after the changed one are the same on both branches, so each file
    // conflicts in one place. File 7, for example, differs only in "base 7", "other 7" or "main
    // 7".
    for (int line = 0; line < 40; ++line) out << fmt::format("    let value_{} = compute({});\n", line, line);
    out << side << " " << file << "\n";
    for (int line = 40; line < 80; ++line) out << fmt::format("    let value_{} = compute({});\n", line, line);
  }
}

// A repository stopped in a merge that left every one of its 200 files conflicted.
bool make_conflicts(const fs::path& repository) {
  fs::create_directories(repository / "src");
  // The branch is named here because the later checkout asks for "main", whatever default name git
  // is configured with.
  if (!git(repository, {"init", "-q", "-b", "main"})) return false;
  write_files(repository, "base");
  if (!git(repository, {"add", "-A"}) || !git(repository, {"commit", "-q", "-m", "base"})) return false;
  if (!git(repository, {"checkout", "-q", "-b", "other"})) return false;
  write_files(repository, "other");
  if (!git(repository, {"commit", "-q", "-a", "-m", "other"}) || !git(repository, {"checkout", "-q", "main"})) {
    return false;
  }
  // The checkout has put the base text back, so this commit and the one on "other" both descend
  // from base and change the same line.
  write_files(repository, "main");
  if (!git(repository, {"commit", "-q", "-a", "-m", "main"})) return false;
  // Here git has to fail: a merge that went through would leave nothing conflicted. MERGE_HEAD
  // exists while a merge is unfinished, which separates a stop on conflicts from a merge that
  // never began.
  return !git(repository, {"merge", "-q", "other"}) && fs::exists(repository / ".git" / "MERGE_HEAD");
}

// The answers of calls made through the registry, with the instant each arrived.
struct Answers {
  // Guards the list, which replies fill while another thread may be waiting on it.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::pair<bool, Clock::time_point>> got;

  // The callback keeps a pointer to this object, so the object must outlive its replies. The
  // benchmark waits for the full number before the object leaves scope.
  ReplyHandle reply() {
    return ReplyHandle([this](bool ok, std::string json) {
      // A failed call counts as not eligible without its text being parsed, and so does an object
      // without the key.
      const bool eligible = ok && nlohmann::json::parse(json, nullptr, false).value("eligible", false);
      std::lock_guard lock(mutex);
      got.emplace_back(eligible, Clock::now());
      // Notifying with the lock still held keeps a waiter from returning, and destroying this
      // object, before the notification is done.
      arrived.notify_all();
    });
  }
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // The count is checked before sleeping, so replies that arrived before this call are not
    // missed.
    arrived.wait(lock, [&] { return got.size() >= count; });
  }
};

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

void report_conflict_eligibility(int rounds) {
  // The process id keeps two benchmarks running at once out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-ai-eligibility-{}", ::getpid());
  const fs::path repository = folder / "repo";
  if (!make_conflicts(repository)) {
    fmt::print("{:<32} failed: no conflicted repository\n", name);
    return;
  }
  auto state = std::make_shared<AppState>();
  state->ai =
      std::make_shared<ai::AiExtensionState>(ai::AiExtensionOptions{.launch_overrides = ai::AiLaunchOverrides{}});
  state->settings()->initialise_config(folder / "config.toml");
  NoWindows app;
  ManagedState managed;
  managed.manage(state);
  // The program's two pools.
  support::TaskPool pool(command_pool_threads(), support::ThreadStart::at_once, support::ThreadRole::commands);
  support::TaskPool blocking_pool(blocking_pool_threads, support::ThreadStart::on_demand,
                                  support::ThreadRole::blocking);
  // Locals are destroyed in reverse order, so the registry goes first, then the pools, and after
  // them the state and the app handle.
  CommandRegistry registry(app, managed, pool, blocking_pool);
  commands::register_ai_conflict_commands(registry);
  // Another asynchronous command, which answers as soon as it runs: its wait is the queue's.
  registry.add({"other", CommandMode::asynchronous,
                [](CommandCall&) -> CommandResult { return JsonText{R"({"eligible":true})"}; }});

  const auto ask = [&](Answers& answers, int file) {
    InvokeMessage message{
        .command = "get_ai_conflict_eligibility",
        .payload_json =
            nlohmann::json{
                {"request", {{"repoPath", repository.string()}, {"filePath", fmt::format("src/file_{:03}.txt", file)}}}}
                .dump()};
    // The reply has to be attached before the message is moved into the registry. Nothing here
    // waits; the caller does that through the same Answers.
    message.reply = answers.reply();
    registry.handle(std::move(message));
  };

  std::vector<double> alone;
  std::vector<double> per_file;
  std::vector<double> waits;
  bool all_eligible = true;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    Answers single;
    const auto started = Clock::now();
    // A different file is asked about in successive rounds, and the remainder keeps the index
    // valid: round 203 asks about file 3.
    ask(single, round % files);
    single.wait_for(1);
    // Read without the lock, since the one expected reply has already been seen by wait_for.
    alone.push_back(milliseconds(single.got[0].second - started));
    all_eligible = all_eligible && single.got[0].first;

    Answers batch;
    Answers other;
    const auto asked = Clock::now();
    for (int file = 0; file < files; ++file) ask(batch, file);
    InvokeMessage message{.command = "other", .payload_json = "{}"};
    message.reply = other.reply();
    // This command gets its own start time after the batch was handed over, so its figure leaves
    // out the time spent submitting the batch.
    const auto other_asked = Clock::now();
    registry.handle(std::move(message));
    batch.wait_for(files);
    other.wait_for(1);
    const auto last = std::ranges::max(batch.got, {}, [](const auto& answer) { return answer.second; }).second;
    // Elapsed time shared out over the batch, not the delay of a single file: a last answer after
    // 300 ms gives 1.5 ms a file.
    per_file.push_back(milliseconds(last - asked) / files);
    waits.push_back(milliseconds(other.got[0].second - other_asked));
    all_eligible = all_eligible && std::ranges::all_of(batch.got, [](const auto& answer) { return answer.first; });
  }
  // Sorting puts the worst time at the back and the median at index size / 2, which is index 2 of
  // 5.
  for (auto* times : {&alone, &per_file, &waits}) std::ranges::sort(*times);
  fmt::print("{:<32} one alone: median {:.2f} ms   worst {:.2f} ms (aim 50 ms){}\n", name, alone[alone.size() / 2],
             alone.back(), all_eligible ? "" : " (a file was not eligible!)");
  fmt::print("{:<32} {} at once on the blocking pool: median {:.2f} ms a file   worst {:.2f} ms a file\n", name, files,
             per_file[per_file.size() / 2], per_file.back());
  fmt::print("{:<32} another asynchronous command behind them waits: median {:.1f} ms   worst {:.1f} ms\n", name,
             waits[waits.size() / 2], waits.back());
  std::error_code ignored;
  // The overload with an error code does not throw when the folder can't be removed, so the
  // printed results stand.
  fs::remove_all(folder, ignored);
}

}  // namespace pelmor::bench
