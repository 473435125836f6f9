// Times each operation of ours against the git command line (or a plain shell) in the same run and
// prints one line per case: both times and their ratio, ours over the reference.
// Usage: pelmor_bench [--repos <folder made by bench/make-repos.sh>] [--only <text in a case name>]
//                     [--rounds <runs of each side>]

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <httplib.h>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/ai_operation_frame.h"
#include "ai/commit/commit_context.h"
#include "ai/effective_ai_configuration.h"
#include "ai/writing/writing_context.h"
#include "avatar/avatar_service.h"
#include "commands/app_state.h"
#include "commands/reset_commands.h"
#include "git/cli/cli_git_handler.h"
#include "git/cli/clone.h"
#include "git/cli/commit.h"
#include "git/cli/global_config.h"
#include "git/cli/global_diff_tool.h"
#include "git/cli/history_walks.h"
#include "git/cli/pull_analysis.h"
#include "git/cli/staging.h"
#include "git/commit_search/search_registry.h"
#include "git/git_program.h"
#include "git/inprocess/gix_git_handler.h"
#include "git/line_progress_run.h"
#include "git/local_copy/complete_copy.h"
#include "git/local_copy/local_copy_operation.h"
#include "git/records/status_replies.h"
#include "git/service/git_service.h"
#include "git/signing/signature_verification.h"
#include "git/submodule_status.h"
#include "ipc/command_registry.h"
#include "ipc/payload.h"
#include "process_runner.h"
#include "settings/config_file.h"
#include "support/atomic_file.h"
#include "support/json_record.h"
#include "update/package_download.h"
#include "update/package_verification.h"
#include "window/theme_css.h"
#include "window/theme_files.h"

#include "ai_conflict_eligibility.h"
#include "ai_conflicts.h"
#include "ai_protocol_readers.h"
#include "ai_settings_commands.h"
#include "chatgpt_access_token.h"
#include "open_router_catalogue.h"
#include "open_router_model_details.h"
#include "settings/settings.h"
#include "stalled_peer.h"

namespace {

namespace fs = std::filesystem;
using pelmor::support::ProcessOptions;
using pelmor::support::run_process;

int rounds = 3;  // each side runs this often; the best time counts

struct BenchCase {
  std::string name;
  std::function<bool()> ours;
  std::function<bool()> reference;
  std::function<bool()> prepare{};            // set: runs, untimed, before each run of either side
  std::function<bool()> prepare_reference{};  // set: runs before each run of the reference instead
};

bool succeeds(const ProcessOptions& options) {
  auto output = run_process(options);
  if (!output) {
    fmt::print(stderr, "pelmor_bench: {}\n", output.error().message);
    return false;
  }
  if (!output->succeeded()) {
    fmt::print(stderr, "pelmor_bench: {} failed: {}\n", options.argv.front(), output->stderr_text());
    return false;
  }
  return true;
}

bool shell(const std::string& script, const fs::path& folder = {}) {
  return succeeds({.argv = {"sh", "-c", script}, .working_directory = folder});
}

// Processor time (user and system) of this process and of the children it waited for.
double processor_milliseconds() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage usage{};
    ::getrusage(who, &usage);
    for (const auto& time : {usage.ru_utime, usage.ru_stime}) total += time.tv_sec * 1e3 + time.tv_usec / 1e3;
  }
  return total;
}

// The best wall-clock time of the rounds, and the processor time of that round: on a machine that
// others load too, the second says what a case costs when the first says little.
struct Timing {
  double wall = 0;
  double processor = 0;
};

std::optional<Timing> timed_run(const std::function<bool()>& run, const std::function<bool()>& prepare) {
  if (prepare && !prepare()) return std::nullopt;
  const double processor_start = processor_milliseconds();
  const auto start = std::chrono::steady_clock::now();
  if (!run()) return std::nullopt;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return Timing{.wall = took.count(), .processor = processor_milliseconds() - processor_start};
}

// The best round of each side, the two sides taking turns: a machine that others load changes
// under both alike.
std::optional<std::pair<Timing, Timing>> best_timings(const BenchCase& bench) {
  std::optional<Timing> ours;
  std::optional<Timing> reference;
  const auto& reference_prepare = bench.prepare_reference ? bench.prepare_reference : bench.prepare;
  for (int round = 0; round < rounds; ++round) {
    const auto our_round = timed_run(bench.ours, bench.prepare);
    const auto reference_round = timed_run(bench.reference, reference_prepare);
    if (!our_round || !reference_round) return std::nullopt;
    if (!ours || our_round->wall < ours->wall) ours = our_round;
    if (!reference || reference_round->wall < reference->wall) reference = reference_round;
  }
  return std::pair{*ours, *reference};
}

// A status that lists every tracked file of the repository as changed, some with line counts.
std::optional<pelmor::git::RepoStatus> status_of_every_file(const fs::path& repository) {
  std::optional<pelmor::git::RepoStatus> status{std::in_place};
  std::uint32_t row = 0;
  pelmor::support::LineCallbacks callbacks{.on_stdout_line = [&](std::string_view path) {
    pelmor::git::FileStatusItem item{.path = std::string(path), .status = " M"};
    if (++row % 2 == 0) {
      item.additions = row % 100;
      item.deletions = row % 7;
    }
    status->changed_files.push_back(std::move(item));
  }};
  auto output =
      pelmor::support::run_process_by_lines({.argv = {"git", "ls-files"}, .working_directory = repository}, callbacks);
  if (!output || !output->succeeded()) return std::nullopt;
  status->current_branch = "main";
  return status;
}

class NoWindows final : public pelmor::AppHandle {
 public:
  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  bool is_window_visible(std::string_view) const override { return false; }
  void emit_event(std::string_view, const nlohmann::ordered_json&, std::optional<std::string_view>) override {}
};

// What the main thread spends handing asynchronous calls to the pool: the arguments are parsed in
// the task, so the time must not grow with their size.
struct Dispatch {
  NoWindows app;
  pelmor::ManagedState state;
  pelmor::support::TaskPool pool{2};
  pelmor::CommandRegistry registry{app, state, pool};
  std::vector<pelmor::InvokeMessage> messages;

  explicit Dispatch(std::size_t argument_bytes) {
    registry.add({"parse", pelmor::CommandMode::asynchronous, [](pelmor::CommandCall& call) -> pelmor::CommandResult {
                    return pelmor::JsonText{std::to_string(call.payload.size())};
                  }});
    // In texts of at most the longest a page may send, so that every call is parsed, not refused.
    std::string payload = "{\"text\":[";
    for (std::size_t left = argument_bytes; left > 0;) {
      const std::size_t part = std::min(left, pelmor::max_payload_text_bytes);
      payload += (left == argument_bytes ? "\"" : ",\"") + std::string(part, 'x') + "\"";
      left -= part;
    }
    payload += "]}";
    for (int i = 0; i < rounds * calls; ++i) {
      pelmor::InvokeMessage message{.command = "parse", .payload_json = payload};
      message.reply = pelmor::ReplyHandle([](bool, std::string) {});
      messages.push_back(std::move(message));
    }
  }

  bool dispatch_some() {
    for (int i = 0; i < calls && !messages.empty(); ++i) {
      registry.handle(std::move(messages.back()));
      messages.pop_back();
    }
    return true;
  }

  static constexpr int calls = 20;
};

// A reset --hard through the registry as the page calls it: the command leaves the calling thread
// for its window's lane on the command pool, and the caller waits for its answer.
struct ResetThroughRegistry {
  NoWindows app;
  pelmor::ManagedState state;
  pelmor::support::TaskPool pool{pelmor::command_pool_threads()};
  pelmor::CommandRegistry registry{app, state, pool};
  std::string request;

  explicit ResetThroughRegistry(const fs::path& repository) {
    state.manage(std::make_shared<pelmor::AppState>());
    pelmor::commands::register_reset_commands(registry);
    request =
        nlohmann::json{{"request", {{"repoPath", repository.string()}, {"target", "HEAD"}, {"mode", "hard"}}}}.dump();
  }

  bool reset() {
    std::promise<bool> answered;
    pelmor::InvokeMessage message{.command = "reset", .payload_json = request, .window_label = "main"};
    message.reply = pelmor::ReplyHandle([&answered](bool ok, std::string) { answered.set_value(ok); });
    registry.handle(std::move(message));
    return answered.get_future().get();
  }
};

// The cases whose name holds `only`; the costly ones are not even prepared otherwise.
// git's own list of the fields a branch list shows: names, HEAD, the upstream and where it stands.
constexpr const char* branch_list_reference =
    "git for-each-ref --format='%(refname)%1f%(refname:short)%1f%(HEAD)%1f%(upstream:short)%1f%(upstream)%1f"
    "%(upstream:track,nobracket)' refs/heads/ refs/remotes/ >/dev/null";

std::vector<BenchCase> cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  const auto wanted = [&only](std::string_view name) { return name.find(only) != std::string_view::npos; };
  if (wanted("async dispatch")) {
    list.push_back({"async dispatch, 4 MiB vs 1 KiB",
                    [large = std::make_shared<Dispatch>(4 << 20)] { return large->dispatch_some(); },
                    [small = std::make_shared<Dispatch>(1 << 10)] { return small->dispatch_some(); }});
  }
  list.push_back({"git --version x200",
                  [] {
                    for (int i = 0; i < 200; ++i) {
                      if (!succeeds({.argv = {"git", "--version"}})) return false;
                    }
                    return true;
                  },
                  [] { return shell("for i in $(seq 200); do git --version >/dev/null; done"); }});
  if (!repos) return list;

  // The runner's cost on large outputs: captured by us, against git writing to /dev/null.
  const fs::path worktree = *repos / "worktree";
  list.push_back(
      {"status, 100k files (captured)",
       [worktree] {
         return succeeds(
             {.argv = {"git", "status", "--porcelain=v2", "--untracked-files=all"}, .working_directory = worktree});
       },
       [worktree] { return shell("git status --porcelain=v2 --untracked-files=all >/dev/null", worktree); }});
  // Writing a status reply as large as the repository, against git finding that status.
  if (wanted("RepoStatus reply")) {
    list.push_back({"RepoStatus reply, 100k entries",
                    [status = status_of_every_file(worktree)] {
                      return status && pelmor::support::write_json(*status).size() > status->changed_files.size();
                    },
                    [worktree] { return shell("git status --porcelain=v1 >/dev/null", worktree); }});
  }
  const fs::path history = *repos / "history";
  list.push_back({"log, 50k commits (by lines)",
                  [history] {
                    std::size_t lines = 0;
                    pelmor::support::LineCallbacks callbacks{.on_stdout_line = [&lines](std::string_view) { ++lines; }};
                    auto output = pelmor::support::run_process_by_lines(
                        {.argv = {"git", "log", "--format=%H %P %an %s"}, .working_directory = history}, callbacks);
                    return output && output->succeeded() && lines >= 50000;
                  },
                  [history] { return shell("git log --format='%H %P %an %s' >/dev/null", history); }});

  // A local clone with its progress lines forwarded, against git clone writing them nowhere.
  if (wanted("clone")) {
    const fs::path cloned = *repos / "cloned";
    const auto remove_clone = [cloned] {
      std::error_code ignored;
      fs::remove_all(cloned, ignored);
      return true;
    };
    list.push_back(
        {"clone, 50k commits (file://)",
         [history, cloned] {
           std::size_t lines = 0;
           const pelmor::git::CheckedClone clone{.plan = {.url = "file://" + history.string(), .target = cloned}};
           auto done = pelmor::git::run_git_clone_with_progress(clone, std::make_shared<std::atomic<bool>>(false),
                                                                [&lines](std::string_view) { ++lines; });
           if (!done) fmt::print(stderr, "pelmor_bench: {}\n", done.error());
           return done.has_value() && lines > 0;
         },
         [history, cloned] {
           return shell(
               fmt::format("git clone --progress -- 'file://{}' '{}' 2>/dev/null", history.string(), cloned.string()));
         },
         remove_clone});
  }

  // The local copy of the same trees: the working files against cp -a of the folder (which takes
  // the Git metadata along as well), the complete copy against git clone.
  if (wanted("local copy")) {
    const fs::path copied = *repos / "copied";
    const auto remove_copy = [copied] {
      std::error_code ignored;
      fs::remove_all(copied, ignored);
      return true;
    };
    const auto no_cancel = std::make_shared<std::atomic<bool>>(false);
    list.push_back(
        {"local copy files only, 100k files",
         [worktree, copied, no_cancel] {
           auto done = pelmor::git::local_copy::run_files_only_copy(worktree.string(), copied.string(),
                                                                    pelmor::git::LocalCopyDestinationMode::drop_on_top,
                                                                    std::nullopt, {}, no_cancel);
           if (!done) fmt::print(stderr, "pelmor_bench: {}\n", pelmor::support::write_json(done.error()));
           return done.has_value();
         },
         [worktree, copied] { return shell(fmt::format("cp -a '{}' '{}'", worktree.string(), copied.string())); },
         remove_copy});
    list.push_back({"local copy complete, 50k commits",
                    [history, copied, no_cancel] {
                      auto done = pelmor::git::local_copy::run_complete_repository_copy(
                          history.string(), copied.string(), {}, no_cancel, std::nullopt);
                      if (!done) fmt::print(stderr, "pelmor_bench: {}\n", pelmor::support::write_json(done.error()));
                      return done.has_value();
                    },
                    [history, copied] {
                      return shell(fmt::format("git clone --quiet --recurse-submodules -- '{}' '{}'", history.string(),
                                               copied.string()));
                    },
                    remove_copy});
  }

  // The pull analysis the page asks for on the main thread: one status and a few small runs, against
  // the status alone.
  list.push_back({"pull analysis, 100k files",
                  [worktree] {
                    auto analysis = pelmor::git::analyze_pull({.repo_path = worktree.string()});
                    return analysis && analysis->upstream_branch.has_value();
                  },
                  [worktree] { return shell("git status --porcelain=v1 >/dev/null", worktree); }});

  // The in-process reads against the git runs that give the same fields.
  list.push_back({"in-process status, 100k files",
                  [worktree] {
                    auto status = pelmor::git::GixGitHandler(std::make_shared<pelmor::git::CliGitHandler>())
                                      .get_repo_status({.repo_path = worktree.string()});
                    return status && !status->changed_files.empty();
                  },
                  [worktree] { return shell("git status --porcelain=v1 >/dev/null", worktree); }});
  const std::string log_fields = "--date=iso-strict --format='%H%x1f%h%x1f%aN%x1f%aE%x1f%ad%x1f%P%x1f%s%x1f%D'";
  for (const std::size_t offset : {std::size_t{0}, std::size_t{10000}}) {
    list.push_back({fmt::format("in-process history, skip {}", offset),
                    [history, offset] {
                      auto page =
                          pelmor::git::GixGitHandler(std::make_shared<pelmor::git::CliGitHandler>())
                              .get_commit_history({.repo_path = history.string(), .limit = 100, .offset = offset});
                      return page && page->size() == 100;
                    },
                    [history, offset, log_fields] {
                      return shell(fmt::format("git log -n 100 --skip={} {} >/dev/null", offset, log_fields), history);
                    }});
  }

  // The command-line backend (backendMode = GitCliOnly) against git's own runs of the same fields.
  list.push_back({"command-line status, 100k files",
                  [worktree] {
                    auto status = pelmor::git::CliGitHandler().get_repo_status({.repo_path = worktree.string()});
                    return status && !status->changed_files.empty();
                  },
                  [worktree] { return shell("git status --porcelain=v1 >/dev/null", worktree); }});
  list.push_back(
      {"command-line history, first page",
       [history] {
         auto page = pelmor::git::CliGitHandler().get_commit_history(
             {.repo_path = history.string(), .limit = 100, .offset = 0});
         return page && page->size() == 100;
       },
       [history, log_fields] { return shell(fmt::format("git log -n 100 {} >/dev/null", log_fields), history); }});

  // The branch list with each branch's upstream state (500 branches with an upstream), against the
  // one git run that lists them.
  list.push_back({"command-line branches, 500 upstreams",
                  [history] {
                    auto branches = pelmor::git::CliGitHandler().get_branches({.repo_path = history.string()});
                    return branches && branches->size() >= 1000;
                  },
                  [history] { return shell(branch_list_reference, history); }});
  // A stash of three chosen files among 100,000, against git stash push of the same three. Both
  // leave the files as HEAD has them, so each run starts by changing them again.
  if (wanted("partial stash")) {
    const std::vector<std::string> chosen{"d000/f00000.txt", "d002/f00002.txt", "d004/f00004.txt"};
    const auto prepare = [worktree, chosen] {
      std::string script = "git stash clear";
      for (const auto& path : chosen) script += fmt::format(" && echo 'bench change' >> '{}'", path);
      return shell(script, worktree);
    };
    list.push_back({"partial stash, 3 of 100k files",
                    [worktree, chosen] {
                      auto stashed = pelmor::git::CliGitHandler().stash(
                          {.repo_path = worktree.string(), .message = "bench", .paths = chosen});
                      if (!stashed)
                        fmt::print(stderr, "pelmor_bench: {}\n", pelmor::git::display_text(stashed.error()));
                      return stashed && !stashed->output;
                    },
                    [worktree, chosen] {
                      return shell(fmt::format("git stash push --quiet -m bench -- '{}'", fmt::join(chosen, "' '")),
                                   worktree);
                    },
                    prepare});
  }

  // A reset --hard of the history's 500 changed files, against git's own.
  if (wanted("reset --hard")) {
    list.push_back({"reset --hard, 50k commits, 500 files changed",
                    [reset = std::make_shared<ResetThroughRegistry>(history)] { return reset->reset(); },
                    [history] { return shell("git reset --quiet --hard HEAD", history); },
                    [history] { return shell("for f in src/*.txt; do echo bench >> \"$f\"; done", history); }});
  }

  // The submodule rows every status refresh builds, by either status reader, against git's own
  // listing of the same submodules.
  const fs::path submodules = *repos / "submodules";
  list.push_back(
      {"submodule status, 100 submodules",
       [submodules] { return pelmor::git::collect_submodules_for_status(submodules, std::nullopt).size() == 100; },
       [submodules] { return shell("git submodule status >/dev/null", submodules); }});

  // A commit without hooks of one changed file, in a repository of its own beside the others.
  if (wanted("commit without hooks")) {
    const fs::path committing = *repos / "committing";
    if (!fs::exists(committing / ".git")) {
      shell(
          fmt::format("git init --quiet --initial-branch=main '{}' && cd '{}' && git config user.name Bench && "
                      "git config user.email bench@example.com && "
                      "for i in $(seq 2000); do echo $i > f$i.txt; done && git add . && "
                      "git commit --quiet -m first",
                      committing.string(), committing.string()));
    }
    auto change = std::make_shared<int>(0);
    const auto prepare = [committing, change] {
      return shell(fmt::format("echo {} >> f1.txt && git add f1.txt", ++*change), committing);
    };
    list.push_back(
        {"commit without hooks",
         [committing] {
           auto made =
               pelmor::git::commit_changes_with_progress({.repo_path = committing.string(), .message = "A change"}, {});
           return made && std::holds_alternative<pelmor::git::CommitCompleted>(made->value);
         },
         [committing] {
           return shell("echo 'A change' > ../message.txt && git commit --quiet -F ../message.txt", committing);
         },
         prepare});
  }
  return list;
}

// One commit search to its end (or, with `cancel_after_first`, until its first event and then
// cancelled), with the times to its first event and to the end of its thread.
struct SearchRun {
  bool completed = false;
  double first_event_ms = 0;
  double end_ms = 0;
};

SearchRun run_commit_search(const fs::path& repository, const std::string& query, bool cancel_after_first) {
  using Clock = std::chrono::steady_clock;
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Clock::time_point> first;
    bool ended = false;
  };
  auto seen = std::make_shared<Seen>();
  auto registry = std::make_shared<pelmor::git::commit_search::SearchRegistry>();
  const auto start = Clock::now();
  auto session = registry->start("main", {.repo_path = repository.string(), .query = query, .session_id = "bench"},
                                 pelmor::settings::CommitDateMode::author_date, [seen](std::string json) {
                                   std::lock_guard lock(seen->mutex);
                                   if (!seen->first) seen->first = Clock::now();
                                   if (json.find(R"("status":"complete")") != std::string::npos) seen->ended = true;
                                   seen->changed.notify_all();
                                 });
  if (!session) return {};
  std::unique_lock lock(seen->mutex);
  seen->changed.wait(lock, [&] { return cancel_after_first ? seen->first.has_value() : seen->ended; });
  SearchRun run{.completed = seen->ended,
                .first_event_ms = std::chrono::duration<double, std::milli>(*seen->first - start).count()};
  lock.unlock();
  const auto cancelled_at = Clock::now();
  if (cancel_after_first) registry->cancel("main", "bench");
  // The thread holds the session until it has reaped git and ended.
  while (session->use_count() > 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
  run.end_ms = std::chrono::duration<double, std::milli>(Clock::now() - cancelled_at).count();
  return run;
}

// Pages of the Log with the graph on (topological order) on a history of 80,000 commits shaped like
// a project's, with and without a commit-graph file, through either backend. The first page
// against git's own first page; every later page, however deep, against the same first page of
// git's, as a later page is read from the walk the first one started. Each side checks that its
// rows are git's rows at that depth.
// The branch list of either backend at 100, 1,000 and 5,000 branches, without upstreams and with
// (1,000 at most), against git's list of the same fields.
std::vector<BenchCase> branch_list_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  if (!repos) return list;
  for (const int count : {100, 1000, 5000}) {
    for (const bool upstreams : {false, true}) {
      const fs::path repository = *repos / fmt::format("branches-{}{}", count, upstreams ? "-upstreams" : "");
      const std::string shape = upstreams ? fmt::format("{} refs, {} upstreams", count, std::min(count, 1000))
                                          : fmt::format("{} refs", count);
      const std::size_t expected = static_cast<std::size_t>(count) + 1 + (upstreams ? std::min(count, 1000) : 0);
      const auto listed = [repository, expected](const pelmor::git::GitOperationHandler& backend) {
        auto branches = backend.get_branches({.repo_path = repository.string()});
        return branches && branches->size() == expected;
      };
      for (const bool in_process : {true, false}) {
        const std::string name = fmt::format("{} branches, {}", in_process ? "in-process" : "command-line", shape);
        if (name.find(only) == std::string::npos) continue;
        list.push_back({name,
                        [listed, in_process] {
                          const auto cli = std::make_shared<pelmor::git::CliGitHandler>();
                          if (!in_process) return listed(*cli);
                          return listed(pelmor::git::GixGitHandler(cli));
                        },
                        [repository] { return shell(branch_list_reference, repository); }});
      }
    }
  }
  return list;
}

std::vector<BenchCase> graph_page_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  // Listing the order takes a while: only when a case of these can be wanted.
  const bool wanted =
      only.find("page") != std::string::npos ||
      std::string_view("graph page 1, commit-graph, GitCliOnly, Default").find(only) != std::string_view::npos;
  if (!repos || !wanted) return list;
  const std::string git_fields = "--date=iso-strict --format='%H%x1f%h%x1f%aN%x1f%aE%x1f%ad%x1f%P%x1f%D%x1f%s'";
  for (const auto& [folder, label] :
       {std::pair{"project-history", "no commit-graph"}, std::pair{"project-history-graph", "commit-graph"}}) {
    const fs::path repository = *repos / folder;
    auto order = std::make_shared<std::vector<std::string>>();
    pelmor::support::LineCallbacks callbacks{
        .on_stdout_line = [&order](std::string_view id) { order->emplace_back(id); }};
    auto listed = pelmor::support::run_process_by_lines(
        {.argv = {"git", "rev-list", "--topo-order", "HEAD"}, .working_directory = repository}, callbacks);
    if (!listed || !listed->succeeded() || order->size() < 50000) continue;
    const auto cli = std::make_shared<pelmor::git::CliGitHandler>();
    const std::vector<std::pair<std::string, std::shared_ptr<const pelmor::git::GitOperationHandler>>> backends = {
        {"Default", std::make_shared<pelmor::git::GixGitHandler>(cli)}, {"GitCliOnly", cli}};
    const auto page_is_git_s = [order](const auto& page, std::size_t offset) {
      if (!page || page->size() != std::min<std::size_t>(100, order->size() - offset)) return false;
      for (std::size_t row = 0; row < page->size(); ++row) {
        if ((*page)[row].hash != (*order)[offset + row]) return false;
      }
      return true;
    };
    const std::string git_first_page = fmt::format("git log --topo-order -n 100 {} >/dev/null", git_fields);
    for (const auto& [backend_name, backend] : backends) {
      const pelmor::git::CommitHistoryRequest first{
          .repo_path = repository.string(), .limit = 100, .offset = 0, .topo_order = true};
      list.push_back({fmt::format("graph page 1, {}, {}", label, backend_name),
                      [backend, first, page_is_git_s] { return page_is_git_s(backend->get_commit_history(first), 0); },
                      [repository, git_first_page] { return shell(git_first_page, repository); }});
      for (const std::size_t offset : {std::size_t{100}, std::size_t{10000}, std::size_t{40000}, order->size() - 100}) {
        auto later = first;
        later.offset = offset;
        later.after_hash = (*order)[offset - 1];
        // The first page starts the walk (or finds it standing); the later page comes after it.
        const auto first_page_read = [backend, first, repository] {
          if (!backend->get_commit_history(first)) return false;
          return pelmor::git::wait_for_history_walk({.repository = repository.string(),
                                                     .scope = pelmor::git::CommitLogScope::current_checkout,
                                                     .date_mode = pelmor::settings::CommitDateMode::author_date,
                                                     .topo_order = true},
                                                    std::chrono::minutes(2));
        };
        list.push_back({fmt::format("graph page at {}, {}, {}", offset, label, backend_name),
                        [backend, later, offset, page_is_git_s] {
                          return page_is_git_s(backend->get_commit_history(later), offset);
                        },
                        [repository, git_first_page] { return shell(git_first_page, repository); }, first_page_read});
      }
    }
    // What a page costs git itself at the deepest of them, for the reader of the figures.
    list.push_back({fmt::format("git's own page at {}, {}", order->size() - 100, label),
                    [repository, git_fields, deepest = order->size() - 100] {
                      return shell(
                          fmt::format("git log --topo-order -n 100 --skip={} {} >/dev/null", deepest, git_fields),
                          repository);
                    },
                    [repository, git_first_page] { return shell(git_first_page, repository); }});
  }
  return list;
}

// Later pages of the Log with the graph off, and over all references, on the same history without
// a commit-graph file, through either backend: a page deep into the history against a page at row
// 100, each read the way the Log reads it, after the page before it. Each checks its rows against
// git's order.
std::vector<BenchCase> history_page_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  // Listing the orders takes a while: only when a case of these can be wanted.
  const bool wanted = only.find("history page at") != std::string::npos ||
                      std::string_view("history page at").find(only) != std::string_view::npos;
  if (!repos || !wanted) return list;
  const fs::path repository = *repos / "project-history";
  struct View {
    std::string name;
    pelmor::git::CommitHistoryRequest request;
    std::vector<std::string> order;
  };
  std::vector<View> views = {
      {"graph off", {.repo_path = repository.string(), .limit = 100}, {}},
      {"all references",
       {.repo_path = repository.string(), .limit = 100, .scope = pelmor::git::CommitLogScope::all_refs},
       {}},
  };
  for (View& view : views) {
    pelmor::support::LineCallbacks callbacks{
        .on_stdout_line = [&view](std::string_view id) { view.order.emplace_back(id); }};
    std::vector<std::string> argv = {"git", "rev-list", "HEAD"};
    if (view.request.scope == pelmor::git::CommitLogScope::all_refs) {
      argv = {"git", "rev-list", "--topo-order", "--branches", "--tags", "--remotes"};
    }
    auto listed = pelmor::support::run_process_by_lines({.argv = argv, .working_directory = repository}, callbacks);
    if (!listed || !listed->succeeded() || view.order.size() < 50000) return list;
  }
  const auto cli = std::make_shared<pelmor::git::CliGitHandler>();
  const std::vector<std::pair<std::string, std::shared_ptr<const pelmor::git::GitOperationHandler>>> backends = {
      {"Default", std::make_shared<pelmor::git::GixGitHandler>(cli)}, {"GitCliOnly", cli}};
  for (const View& view : views) {
    const auto order = std::make_shared<const std::vector<std::string>>(view.order);
    for (const auto& [backend_name, backend] : backends) {
      const auto page_at = [backend, order, request = view.request](std::size_t offset) {
        auto page_request = request;
        page_request.offset = offset;
        if (offset > 0) page_request.after_hash = (*order)[offset - 1];
        auto page = backend->get_commit_history(page_request);
        if (!page || page->size() != std::min<std::size_t>(100, order->size() - offset)) return false;
        for (std::size_t row = 0; row < page->size(); ++row) {
          if ((*page)[row].hash != (*order)[offset + row]) return false;
        }
        return true;
      };
      // The page before, and whatever walk it leaves to be read in the background.
      const auto after_page_before = [page_at, repository, request = view.request](std::size_t offset) {
        if (!page_at(offset - 100)) return false;
        pelmor::git::wait_for_history_walk(
            {.repository = repository.string(),
             .scope = request.scope,
             .date_mode = request.commit_date_mode,
             .topo_order = request.topo_order || request.scope == pelmor::git::CommitLogScope::all_refs},
            std::chrono::minutes(2));
        return true;
      };
      for (const std::size_t offset : {std::size_t{10000}, std::size_t{40000}, order->size() - 100}) {
        list.push_back({fmt::format("history page at {}, {}, {}", offset, view.name, backend_name),
                        [page_at, offset] { return page_at(offset); }, [page_at] { return page_at(100); },
                        [after_page_before, offset] { return after_page_before(offset); },
                        [after_page_before] { return after_page_before(100); }});
      }
    }
  }
  return list;
}

// Cases of scale, run only when asked for (--only scale), on the repositories make-repos.sh makes
// with --scale: the first page of a history of 1,000,000 commits and the page at row 500,000 read
// after the page before it, and the status of a tree of 1,000,000 files, through either backend,
// against git's own log and status. Each page is checked against git's order.
std::vector<BenchCase> scale_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  if (!repos || only.find("scale") == std::string::npos) return list;
  const fs::path history = *repos / "scale-history";
  const fs::path worktree = *repos / "scale-worktree";
  auto order = std::make_shared<std::vector<std::string>>();
  pelmor::support::LineCallbacks callbacks{
      .on_stdout_line = [&order](std::string_view id) { order->emplace_back(id); }};
  auto listed = pelmor::support::run_process_by_lines(
      {.argv = {"git", "rev-list", "HEAD"}, .working_directory = history}, callbacks);
  if (!listed || !listed->succeeded() || order->size() < 1000000) {
    fmt::print(stderr, "pelmor_bench: {} has no history of 1,000,000 commits: make-repos.sh --scale makes it\n",
               history.string());
    return list;
  }
  const std::string log_fields = "--date=iso-strict --format='%H%x1f%h%x1f%aN%x1f%aE%x1f%ad%x1f%P%x1f%s%x1f%D'";
  constexpr std::size_t deep = 500000;
  const auto cli = std::make_shared<pelmor::git::CliGitHandler>();
  const std::vector<std::pair<std::string, std::shared_ptr<const pelmor::git::GitOperationHandler>>> backends = {
      {"Default", std::make_shared<pelmor::git::GixGitHandler>(cli)}, {"GitCliOnly", cli}};
  for (const auto& [backend_name, backend] : backends) {
    const auto page_at = [backend, order, history](std::size_t offset) {
      pelmor::git::CommitHistoryRequest request{.repo_path = history.string(), .limit = 100, .offset = offset};
      if (offset > 0) request.after_hash = (*order)[offset - 1];
      auto page = backend->get_commit_history(request);
      if (!page || page->size() != 100) return false;
      for (std::size_t row = 0; row < page->size(); ++row) {
        if ((*page)[row].hash != (*order)[offset + row]) return false;
      }
      return true;
    };
    list.push_back(
        {fmt::format("scale history page 1, 1M commits, {}", backend_name), [page_at] { return page_at(0); },
         [history, log_fields] { return shell(fmt::format("git log -n 100 {} >/dev/null", log_fields), history); }});
    // The page before, and whatever walk it leaves to be read in the background.
    const auto after_page_before = [page_at, history] {
      if (!page_at(deep - 100)) return false;
      const pelmor::git::CommitHistoryRequest request{.repo_path = history.string()};
      pelmor::git::wait_for_history_walk({.repository = history.string(),
                                          .scope = request.scope,
                                          .date_mode = request.commit_date_mode,
                                          .topo_order = request.topo_order},
                                         std::chrono::minutes(5));
      return true;
    };
    list.push_back({fmt::format("scale history page at {}, 1M commits, {}", deep, backend_name),
                    [page_at] { return page_at(deep); },
                    [history, git_deep_page = fmt::format("git log -n 100 --skip={} {} >/dev/null", deep, log_fields)] {
                      return shell(git_deep_page, history);
                    },
                    after_page_before, [] { return true; }});
    list.push_back({fmt::format("scale status, 1M files, {}", backend_name),
                    [backend, worktree] {
                      auto status = backend->get_repo_status({.repo_path = worktree.string()});
                      return status && status->changed_files.size() == 1000;
                    },
                    [worktree] { return shell("git status --porcelain=v1 >/dev/null", worktree); }});
  }
  return list;
}

long max_resident_kib() {
  struct rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The patch of 500 commits, against one git log writing the same diffs. Before it is timed, the
// export is checked once against git diff of each commit with its first parent.
std::vector<BenchCase> commit_patch_export_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "commit patch export, 500 commits";
  if (!repos || name.find(only) == std::string::npos) return list;
  const fs::path history = *repos / "history";
  std::vector<std::string> commits;
  pelmor::support::LineCallbacks callbacks{
      .on_stdout_line = [&commits](std::string_view id) { commits.emplace_back(id); }};
  auto listed = pelmor::support::run_process_by_lines(
      {.argv = {"git", "rev-list", "--no-merges", "-n", "500", "main"}, .working_directory = history}, callbacks);
  if (!listed || !listed->succeeded() || commits.size() != 500) return list;
  const fs::path out = fs::temp_directory_path() / fmt::format("pelmor-bench-export-{}", ::getpid());
  const auto export_all = [history, commits, out] {
    auto written = pelmor::git::CliGitHandler().export_commit_patch_file(
        {.repo_path = history.string(), .patch_path = out.string(), .commit_hashes = commits});
    return written.has_value();
  };
  const std::vector<std::string> last_first(commits.rbegin(), commits.rend());
  const bool same =
      export_all() &&
      shell(fmt::format(
                "first=1; for c in {2}; do d=$(git diff --full-index --binary \"$c^\" \"$c\" --); "
                "[ -z \"$d\" ] && continue; [ $first = 1 ] || printf '\\n'; "
                "printf '%s\\n' \"$d\"; first=0; done > '{0}' && cmp -s '{0}' '{1}'; same=$?; rm -f '{0}'; exit $same",
                out.string() + ".diffs", out.string(), fmt::join(last_first, " ")),
            history);
  if (!same) fmt::print(stderr, "pelmor_bench: the commit patch export differs from git diff of each commit\n");
  list.push_back({name, export_all, [history, commits, out] {
                    return shell(fmt::format("git log -p --full-index --binary --no-walk=unsorted {} > '{}'",
                                             fmt::join(commits, " "), out.string() + ".git"),
                                 history);
                  }});
  return list;
}

// The commit search over the whole history against git's own search for the same text (letter case
// ignored, a fixed string) printing the same row fields of its matches, then the search's first
// event, the time from a cancel to the end of its thread, and its memory.
std::vector<BenchCase> commit_search_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  if (!repos || std::string_view("commit search, 50k commits").find(only) == std::string_view::npos) return list;
  const fs::path history = *repos / "history";
  const std::string git_grep =
      "git log -i -F --grep='Merge side branch 99' -z --abbrev=7 --no-show-signature --no-notes --no-patch "
      "--no-color --encoding=UTF-8 --date=iso-strict '--format=tformat:%H%x00%h%x00%aN%x00%aE%x00%ad%x00%P%x00%s'";
  list.push_back({"commit search, 50k commits",
                  [history] { return run_commit_search(history, "Merge side branch 99", false).completed; },
                  [history, git_grep] { return shell(git_grep + " >/dev/null", history); }});
  const long resident_before = max_resident_kib();
  const SearchRun full = run_commit_search(history, "Merge side branch 99", false);
  const long resident_growth = max_resident_kib() - resident_before;
  const SearchRun cancelled = run_commit_search(history, "change", true);
  fmt::print(
      "commit search: first event after {:.3f} ms, cancel to thread end {:.3f} ms, "
      "peak memory {} KiB more after a full search{}\n",
      cancelled.first_event_ms, cancelled.end_ms, resident_growth, full.completed ? "" : " (which failed)");
  return list;
}

// The commit-message context of staged changes among 100,000 files, against git's staged listing
// and diff with the same arguments. The changes are staged in an index of their own (GIT_INDEX_FILE, which both
// sides' git inherits), so the work tree and its index stay as the other cases expect them.
std::vector<BenchCase> commit_context_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  const fs::path worktree = repos ? *repos / "worktree" : fs::path();
  for (const int staged : {100, 5000}) {
    const std::string name = fmt::format("commit context, {} staged of 100k", staged);
    if (!repos || name.find(only) == std::string::npos) continue;
    const fs::path index = fs::absolute(*repos / fmt::format("commit-context-{}.index", staged));
    // Every (100,000 / staged)th file made executable: a change whose diff is two lines, so that
    // 5,000 of them stay within the diff's limit.
    const std::string script = fmt::format(
        "cp .git/index '{0}' && git ls-files -s | awk 'NR % {1} == 8' | sed 's/^100644/100755/' | "
        "GIT_INDEX_FILE='{0}' git update-index --index-info",
        index.string(), 100000 / staged);
    if (!shell(script, worktree)) {
      fmt::print("{:<32} failed\n", name);
      continue;
    }
    const auto with_index = [index](const std::function<bool()>& run) {
      ::setenv("GIT_INDEX_FILE", index.c_str(), 1);
      const bool done = run();
      ::unsetenv("GIT_INDEX_FILE");
      return done;
    };
    list.push_back(
        {name,
         [worktree, with_index, staged] {
           return with_index([&] {
             auto context = pelmor::ai::build_commit_context({}, worktree, 72, true, {"*.lock"},
                                                             pelmor::ai::AiCommitWorkflow::normal, {});
             // The staged-state fingerprint reads at most 256 KiB of git's raw listing, about 2,200
             // paths: 5,000 end there, after the listing, the batched diff and the history.
             if (!context && staged > 2000) return context.error().code == pelmor::ai::error_code::context_too_large;
             if (!context) fmt::print(stderr, "pelmor_bench: {}\n", context.error().code.text());
             return context && std::ranges::count(context->staged_files, '\n') + 1 == staged;
           });
         },
         [worktree, with_index] {
           return with_index([&] {
             return shell(
                 "git diff --cached --name-status -z --find-renames --find-copies --find-copies-harder >/dev/null && "
                 "git diff --cached --no-ext-diff --no-textconv --no-color --unified=1 --no-renames >/dev/null",
                 worktree);
           });
         }});
  }
  return list;
}

// Stage All and Unstage All of the worktree's changes among 100,000 files, each followed by the
// status the page reads after it, against git's own command and one status. The index is a copy of
// the repository's (GIT_INDEX_FILE), made again before each run, so the other cases find the
// worktree as it was.
std::vector<BenchCase> staging_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  if (!repos) return list;
  const fs::path worktree = *repos / "worktree";
  const fs::path index = fs::absolute(*repos / "staging.index");
  const auto with_index = [index](const std::function<bool()>& run) {
    ::setenv("GIT_INDEX_FILE", index.c_str(), 1);
    const bool done = run();
    ::unsetenv("GIT_INDEX_FILE");
    return done;
  };
  const auto status = [worktree] {
    auto read = pelmor::git::CliGitHandler().get_repo_status({.repo_path = worktree.string()});
    return read.has_value();
  };
  for (const bool staging : {true, false}) {
    const std::string name =
        staging ? "Stage All, 100k files, then the status" : "Unstage All, 100k files, then the status";
    if (name.find(only) == std::string::npos) continue;
    const std::string fresh = fmt::format("cp .git/index '{}'", index.string());
    const auto prepare = [worktree, with_index, fresh, staging] {
      if (!shell(fresh, worktree)) return false;
      return staging || with_index([&] { return shell("git add -A", worktree); });
    };
    list.push_back({name,
                    [worktree, with_index, status, staging] {
                      return with_index([&] {
                        const pelmor::git::RepoRequest request{.repo_path = worktree.string()};
                        auto done = staging ? pelmor::git::stage_all(request) : pelmor::git::unstage_all(request);
                        return done.has_value() && status();
                      });
                    },
                    [worktree, with_index, staging] {
                      return with_index([&] {
                        return shell(std::string(staging ? "git add -A" : "git restore --staged .") +
                                         " && git status --porcelain=v1 >/dev/null",
                                     worktree);
                      });
                    },
                    prepare});
  }
  return list;
}

// The release-notes context over the last 1,000 first-parent commits of the history (their side
// branches included), one of the two builds of a writing run, against git's log and name-status
// listing of the same range.
std::vector<BenchCase> writing_context_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "writing context, 1000-commit range";
  if (!repos || name.find(only) == std::string::npos) return list;
  const fs::path history = *repos / "history";
  list.push_back({name,
                  [history] {
                    auto context = pelmor::ai::writing_context({}, history, pelmor::ai::AiWritingTask::release_notes,
                                                               "HEAD~1000", true, {});
                    if (!context) fmt::print(stderr, "pelmor_bench: {}\n", context.error().code.text());
                    return context.has_value();
                  },
                  [history] {
                    return shell(
                        "git log --abbrev=7 '--format=%h %s' HEAD~1000..HEAD >/dev/null && "
                        "git diff --name-status -z --find-renames --find-copies --find-copies-harder HEAD~1000..HEAD "
                        ">/dev/null",
                        history);
                  }});
  return list;
}

// A commit of 5,000 staged files among 100,000, against git commit of the same. It runs in a
// copy of the worktree repository beside it, so that the other cases find theirs as it was; each
// round starts from the copy's first commit with the same 5,000 changed files staged again.
std::vector<BenchCase> large_commit_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "commit of 5,000 of 100k files";
  if (!repos || name.find(only) == std::string::npos) return list;
  const fs::path committing = *repos / "worktree-commit";
  const fs::path staged_list = committing / ".git" / "pelmor-bench-staged";
  const fs::path message = committing / ".git" / "pelmor-bench-message";
  if (!fs::exists(committing / ".git" / "pelmor-bench-ready")) {
    // Copied files keep their times but not their inodes: one refresh, so no round hashes them all.
    const bool made = shell(
        fmt::format("rm -rf '{0}' && cp -a '{1}' '{0}' && cd '{0}' && git update-index -q --refresh; "
                    "for i in $(seq 10 20 99999); do printf 'd%03d/f%05d.txt\\n' $((i % 1000)) $i; done > '{2}' && "
                    "while read -r f; do echo 'bench change' >> \"$f\"; done < '{2}' && "
                    "echo 'A change of 5,000 files' > '{3}' && touch .git/pelmor-bench-ready",
                    committing.string(), (*repos / "worktree").string(), staged_list.string(), message.string()));
    if (!made) return list;
  }
  const auto prepare = [committing, staged_list] {
    return shell(
        fmt::format("git reset --quiet main@{{upstream}} && git add --pathspec-from-file='{}'", staged_list.string()),
        committing);
  };
  list.push_back(
      {name,
       [committing] {
         auto made = pelmor::git::commit_changes_with_progress(
             {.repo_path = committing.string(), .message = "A change of 5,000 files"}, {});
         return made && std::holds_alternative<pelmor::git::CommitCompleted>(made->value);
       },
       [committing, message] { return shell(fmt::format("git commit --quiet -F '{}'", message.string()), committing); },
       prepare});
  return list;
}

// The user's configuration for the time it lives: a global file that names the allowed-signers
// file, where the program takes trust from. The bench otherwise runs git with no global file.
class UserConfiguration {
 public:
  explicit UserConfiguration(const fs::path& file) { ::setenv("GIT_CONFIG_GLOBAL", file.c_str(), 1); }
  ~UserConfiguration() { ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1); }
  UserConfiguration(const UserConfiguration&) = delete;
  UserConfiguration& operator=(const UserConfiguration&) = delete;
};

// verify_commits of the 50 SSH-signed commits, against the one git log it runs, alone. Both trust
// the key through the user's configuration, as the program takes no signers from a repository's
// own; the case fails unless every commit reads verified, so that it times verification.
std::vector<BenchCase> signature_cases(const std::optional<fs::path>& repos, const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "verify_commits, 50 SSH-signed";
  if (!repos || name.find(only) == std::string::npos) return list;
  const fs::path signed_repo = *repos / "signed";
  auto listed = run_process({.argv = {"git", "rev-list", "HEAD"}, .working_directory = signed_repo});
  if (!listed || !listed->succeeded()) return list;
  const fs::path user_config = signed_repo / ".git" / "pelmor-bench-user.gitconfig";
  {
    std::ofstream file(user_config, std::ios::trunc);
    file << fmt::format("[gpg \"ssh\"]\n\tallowedSignersFile = {}\n",
                        (signed_repo / ".git" / "allowed_signers").string());
    if (!file) return list;
  }
  std::vector<std::string> hashes;
  std::string git_alone = "git log --no-walk=unsorted --no-show-signature '--format=%H%x1f%G?%x1f%GS%x1f%GF%x1f%GK'";
  for (std::string_view rest = listed->stdout_bytes; rest.size() >= 40; rest.remove_prefix(41)) {
    hashes.emplace_back(rest.substr(0, 40));
    git_alone += " " + hashes.back();
  }
  list.push_back({name,
                  [signed_repo, hashes, user_config] {
                    const UserConfiguration user(user_config);
                    auto verified = pelmor::git::signing::verify_commit_signatures(
                        pelmor::git::signing::ProcessVerificationRunner{}, signed_repo.string(), hashes, false);
                    if (!verified) {
                      fmt::print(stderr, "pelmor_bench: verify_commits: {}\n", verified.error());
                      return false;
                    }
                    const auto unverified = std::ranges::find_if(*verified, [](const auto& element) {
                      return element.status != pelmor::git::SignatureStatus::verified;
                    });
                    if (verified->size() == 50 && unverified == verified->end()) return true;
                    fmt::print(stderr, "pelmor_bench: verify_commits read {} of 50 commits, {}\n", verified->size(),
                               unverified == verified->end()
                                   ? std::string("all verified")
                                   : fmt::format("{} of them {}", unverified->hash,
                                                 pelmor::support::write_json(unverified->status)));
                    return false;
                  },
                  [signed_repo, git_alone, user_config] {
                    return shell(fmt::format("GIT_CONFIG_GLOBAL='{}' {} >/dev/null", user_config.string(), git_alone),
                                 signed_repo);
                  }});
  return list;
}

// The longest usage history the settings keep.
std::vector<pelmor::ai::AiUsageRecord> full_usage_history() {
  std::vector<pelmor::ai::AiUsageRecord> history;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    history.push_back({.timestamp = 1700000000 + i,
                       .provider = pelmor::ai::AiProvider::claude,
                       .profile_id = "profile-1",
                       .model = "some/model",
                       .task = "commitMessage",
                       .duration_ms = 1200 + i,
                       .input_tokens = 3000,
                       .output_tokens = 80,
                       .cost = 0.0012,
                       .status = "completed"});
  }
  return history;
}

// Saving the settings with a long usage history, against writing the same file as it is.
std::vector<BenchCase> settings_cases(const std::string& only) {
  std::vector<BenchCase> list;
  if (std::string_view("settings save, 1,000 usage records").find(only) == std::string_view::npos) return list;
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-settings-{}", ::getpid());
  fs::create_directories(folder);
  const fs::path config = folder / "config.toml";
  auto settings = std::make_shared<pelmor::settings::Settings>();
  settings->extensions.ai.usage_history = full_usage_history();
  if (!pelmor::settings::persist(config, *settings)) return list;
  list.push_back({"settings save, 1,000 usage records",
                  [config, settings] {
                    settings->left_pane_width = settings->left_pane_width == 300 ? 301 : 300;
                    return pelmor::settings::persist(config, *settings).has_value();
                  },
                  [config] {
                    std::ifstream file(config);
                    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
                    return pelmor::support::replace_file_atomically(config, text, {}).has_value();
                  }});
  return list;
}

// One usage record appended by an AI run (off the main thread) to a full history: a transaction
// that writes config.toml under the settings lock, against writing the same file as it is. Aim:
// 50 ms a call.
std::vector<BenchCase> ai_usage_cases(const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "AI usage record, 1,000 records";
  if (std::string_view(name).find(only) == std::string_view::npos) return list;
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-ai-usage-{}", ::getpid());
  fs::create_directories(folder);
  const fs::path config = folder / "config.toml";
  pelmor::settings::Settings settings;
  settings.extensions.ai.usage_history = full_usage_history();
  if (!pelmor::settings::persist(config, settings)) return list;
  auto store = std::make_shared<pelmor::settings::SettingsStore>();
  store->initialise_config(config);
  auto next = std::make_shared<std::uint64_t>(1700000000 + 1000);
  list.push_back({name,
                  [store, next] {
                    auto record = full_usage_history().back();
                    record.timestamp = (*next)++;
                    store->record_ai_usage(std::move(record));
                    return store->get_settings().extensions.ai.usage_history.size() == 1000;
                  },
                  [config] {
                    std::ifstream file(config);
                    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
                    return pelmor::support::replace_file_atomically(config, text, {}).has_value();
                  }});
  return list;
}

// The settings reply every setter writes on the main thread, with twenty full profiles and a full
// usage history, against the JSON library writing the same document.
std::vector<BenchCase> settings_reply_cases(const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "settings reply, 20 profiles, 1,000 usage records";
  if (name.find(only) == std::string::npos) return list;
  auto settings = std::make_shared<pelmor::settings::Settings>();
  auto& ai = settings->extensions.ai;
  for (int i = 0; i < 20; ++i) {
    ai.profiles.push_back(
        {.id = fmt::format("profile-{}", i),
         .chat_gpt_account_id = "account",
         .name = fmt::format("Profile {}", i),
         .provider = pelmor::ai::AiProvider::open_router,
         .endpoint = "https://openrouter.example/api/v1",
         .model = "vendor/some-model",
         .commit_message_model = "vendor/small-model",
         .request_path = "/chat/completions",
         .models_path = "/models",
         .extra_headers = {{"HTTP-Referer", "https://example.org"}, {"X-Title", "Pelmor"}},
         .effort_capability = {.status = pelmor::ai::AiEffortStatus::supported,
                               .levels = {pelmor::ai::AiReasoningPreference::low,
                                          pelmor::ai::AiReasoningPreference::medium,
                                          pelmor::ai::AiReasoningPreference::high}},
         .open_router = {
             .max_prompt_price = "0.50", .preferred_providers = {"one", "two"}, .ignored_providers = {"three"}}});
  }
  ai.usage_history = full_usage_history();
  auto document = std::make_shared<nlohmann::json>(nlohmann::json::parse(pelmor::support::write_json(*settings)));
  list.push_back({name, [settings] { return pelmor::support::write_json(*settings).size() > 2; },
                  [document] { return document->dump().size() > 2; }});
  return list;
}

// How long a line that git writes takes to reach the clone's message maker: a stand-in git writes
// its clock with each line, and the receiver compares it with its own.
// The memory of this process after cycles of what a window reads after an outside change (a
// commit by another git, then the Log's first page with and without the graph, the markers and
// the branches) on a clone of the history, in either backend: resident and allocator-live bytes
// after the first 20 cycles and after 200.
void report_reads_under_change(const std::optional<fs::path>& repos) {
  if (!repos) return;
  const fs::path churn = *repos / "churn";
  std::error_code ignored;
  fs::remove_all(churn, ignored);
  if (!shell(fmt::format("git clone --quiet '{}' '{}' && git -C '{}' config user.name Bench && "
                         "git -C '{}' config user.email bench@example.com",
                         (*repos / "history").string(), churn.string(), churn.string(), churn.string()))) {
    fmt::print("{:<32} failed\n", "reads under change");
    return;
  }
  const auto resident_mib = [] {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
  };
  const auto live_mib = [] {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
  };
  const auto cli = std::make_shared<pelmor::git::CliGitHandler>();
  const pelmor::git::GixGitHandler in_process(cli);
  for (const bool default_backend : {true, false}) {
    const pelmor::git::GitOperationHandler& backend =
        default_backend ? static_cast<const pelmor::git::GitOperationHandler&>(in_process) : *cli;
    double resident_settled = 0;
    double live_settled = 0;
    bool failed = false;
    for (int cycle = 1; cycle <= 200 && !failed; ++cycle) {
      failed = !shell(fmt::format("git commit --quiet --allow-empty -m 'outside {}'", cycle), churn);
      for (const bool graph : {false, true}) {
        auto page = backend.get_commit_history({.repo_path = churn.string(), .limit = 100, .topo_order = graph});
        failed = failed || !page || page->size() != 100;
      }
      pelmor::git::wait_for_history_walk({.repository = churn.string(), .topo_order = true}, std::chrono::minutes(2));
      failed = failed || !backend.get_commit_markers({.repo_path = churn.string()});
      failed = failed || !backend.get_branches({.repo_path = churn.string()});
      if (cycle == 20) {
        resident_settled = resident_mib();
        live_settled = live_mib();
      }
    }
    const char* name = default_backend ? "reads under change, Default" : "reads under change, GitCliOnly";
    if (failed) {
      fmt::print("{:<32} failed\n", name);
      continue;
    }
    fmt::print("{:<32} resident {:.1f} MiB after 20 cycles, {:.1f} after 200; live {:.1f} MiB, then {:.1f}\n", name,
               resident_settled, resident_mib(), live_settled, live_mib());
    std::fflush(stdout);
  }
  fs::remove_all(churn, ignored);
}

void report_clone_line_delay() {
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-lines-{}", ::getpid());
  fs::create_directories(folder);
  const fs::path script = folder / "git";
  std::ofstream(script) << "#!/bin/sh\nfor i in $(seq 50); do date +%s%N >&2; sleep 0.02; done\n";
  fs::permissions(script, fs::perms::owner_all);
  pelmor::git::set_configured_git_executable_path(script.string());
  std::vector<double> delays;
  auto outcome =
      pelmor::git::run_git_reporting_lines({.arguments = {"clone"}, .on_line = [&delays](std::string_view line) {
                                              timespec now{};
                                              ::clock_gettime(CLOCK_REALTIME, &now);
                                              const double written = std::stod(std::string(line)) / 1e6;
                                              delays.push_back(now.tv_sec * 1e3 + now.tv_nsec / 1e6 - written);
                                            }});
  pelmor::git::set_configured_git_executable_path("");
  fs::remove_all(folder);
  if (!outcome || delays.empty()) {
    fmt::print("{:<32} failed\n", "clone line delay");
    return;
  }
  std::ranges::sort(delays);
  fmt::print("{:<32} median {:.3f} ms   worst {:.3f} ms   over {} lines\n", "clone line delay",
             delays[delays.size() / 2], delays.back(), delays.size());
}

// The settings window's global Git options: its fifteen reads, and the choice of a diff tool (eight
// clears and four sets), each against the same git config runs from a shell, on a global file of
// their own.
std::vector<BenchCase> global_config_cases(const std::string& only) {
  std::vector<BenchCase> list;
  const std::string reads = "global options, 15 reads";
  const std::string diff_tool = "global diff tool, 12 runs";
  if (reads.find(only) == std::string::npos && diff_tool.find(only) == std::string::npos) return list;
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-global-{}", ::getpid());
  fs::create_directories(folder);
  const fs::path global = folder / "gitconfig";
  std::ofstream(global) << "[pull]\n\tff = only\n[core]\n\teditor = vi\n";
  // Both sides read and write that file only while they run: the other cases keep none.
  const auto with_global = [global](const std::function<bool()>& body) {
    ::setenv("GIT_CONFIG_GLOBAL", global.c_str(), 1);
    const bool done = body();
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    return done;
  };
  static constexpr std::string_view read_keys[] = {"credential.helper",    "core.editor",    "core.autocrlf",
                                                   "push.autoSetupRemote", "push.default",   "submodule.recurse",
                                                   "fetch.prune",          "pull.autostash", "pull.ff",
                                                   "pull.rebase",          "core.fileMode",  "gpg.program",
                                                   "gpg.program",          "diff.tool",      "init.defaultBranch"};
  std::string read_script = fmt::format("export GIT_CONFIG_GLOBAL='{}'\n", global.string());
  for (std::string_view key : read_keys) read_script += fmt::format("git config --global --get {} >/dev/null\n", key);
  list.push_back({reads,
                  [with_global] {
                    return with_global([] {
                      return std::ranges::all_of(read_keys, [](std::string_view key) {
                        return pelmor::git::git_config_global_get(key).has_value();
                      });
                    });
                  },
                  [read_script] { return shell(read_script + "true"); }});
  std::string tool_script = fmt::format("set -e\nexport GIT_CONFIG_GLOBAL='{}'\n", global.string());
  for (const char* key :
       {"difftool.vscode.cmd", "mergetool.vscode.cmd", "difftool.vscodium.cmd", "mergetool.vscodium.cmd",
        "difftool.meld.path", "mergetool.meld.path", "difftool.winmerge.path", "mergetool.winmerge.path"}) {
    tool_script += fmt::format("git config --global --unset {} || true\n", key);
  }
  tool_script +=
      "git config --global diff.tool vscode\ngit config --global merge.tool vscode\n"
      "git config --global difftool.vscode.cmd 'code --wait --diff $LOCAL $REMOTE'\n"
      "git config --global mergetool.vscode.cmd 'code --wait --merge $REMOTE $LOCAL $BASE $MERGED'\n";
  list.push_back({diff_tool,
                  [with_global] {
                    return with_global([] {
                      return pelmor::git::set_global_diff_tool(pelmor::git::ExternalDiffTool::vs_code).has_value();
                    });
                  },
                  [tool_script] { return shell(tool_script); }});
  return list;
}

// What opening a secondary window spends on its theme: four loads of both files (window colour,
// declarations, the two page backgrounds), against reading the same two files as often.
std::vector<BenchCase> theme_cases(const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "theme loads of a secondary window";
  if (name.find(only) == std::string::npos) return list;
  const fs::path config = fs::temp_directory_path() / fmt::format("pelmor-bench-themes-{}", ::getpid());
  const pelmor::window::ThemeFolder folder = pelmor::window::theme_folder(config);
  pelmor::window::load_or_create_theme_bundle(folder);
  list.push_back({name,
                  [folder] {
                    using namespace pelmor::window;
                    const auto colour =
                        background_colour_for_theme_mode(folder, pelmor::settings::ThemeMode::system, true);
                    const auto declarations = css_variables_for_theme_name(folder, "dark");
                    const auto light = background_value_for_theme_name(folder, "light");
                    const auto dark = background_value_for_theme_name(folder, "dark");
                    return colour.alpha == 255 && !declarations.empty() && !light.empty() && !dark.empty();
                  },
                  [folder] {
                    std::size_t bytes = 0;
                    for (int load = 0; load < 4; ++load) {
                      for (const char* file : {"light.toml", "dark.toml"}) {
                        std::ifstream in(folder.path / file, std::ios::binary);
                        bytes +=
                            std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}.size();
                      }
                    }
                    return bytes > 0;
                  }});
  return list;
}

// Avatar look-ups against a Libravatar stand-in that answers in 100 ms: 200 calls at once for 50
// authors (the service sends Libravatar requests one at a time, so about 50 of them in a row), then
// the time of a hit in the cache.
void report_avatar_look_ups() {
  httplib::Server libravatar;
  std::atomic<int> requests = 0;
  libravatar.Get(R"(/avatar/.*)", [&requests](const httplib::Request&, httplib::Response& response) {
    ++requests;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    response.set_content("PNG", "image/png");
  });
  const int port = libravatar.bind_to_any_port("127.0.0.1");
  std::thread server([&libravatar] { libravatar.listen_after_bind(); });
  while (!libravatar.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  pelmor::avatar::AvatarEndpoints endpoints{.libravatar_origin = fmt::format("http://127.0.0.1:{}", port)};
  pelmor::avatar::AvatarService service(pelmor::settings::AvatarProviderMode::libravatar, false,
                                        pelmor::avatar::standard_avatar_sources(endpoints));
  std::atomic<int> found = 0;
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> calls;
    for (int call = 0; call < 200; ++call) {
      calls.emplace_back([&service, &found, call] {
        if (service.fetch(fmt::format("author{}@example.com", call % 50), "/bench/repo")) ++found;
      });
    }
  }
  const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  constexpr int hits = 10000;
  const auto hits_start = std::chrono::steady_clock::now();
  for (int hit = 0; hit < hits; ++hit) (void)service.fetch("author7@example.com", "/bench/repo");
  const double per_hit =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - hits_start).count() / hits;
  libravatar.stop();
  server.join();
  fmt::print("{:<32} 200 calls, 50 authors: {:.0f} ms, {} requests, {} found   cached hit {:.4f} ms\n",
             "avatar look-ups", total, requests.load(), found.load(), per_hit);
}

// The time from the cancel of an AI run to the frame's rejection, while the run waits on a provider
// that never answers and while it waits on a git child: median and worst of 50 each. Aim: 200 ms.
void report_ai_cancel_latency() {
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-ai-cancel-{}", ::getpid());
  fs::create_directories(folder);
  auto git = std::make_shared<pelmor::git::GitService>();
  git->settings().initialise_config(folder / "config.toml");
  pelmor::ai::AiExtensionState ai(pelmor::ai::AiExtensionOptions{.launch_overrides = pelmor::ai::AiLaunchOverrides{}});
  // A listener that is never accepted from: the kernel takes the connection and the request, and
  // nothing answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
  socklen_t length = sizeof(address);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 128) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fmt::print("{:<32} failed\n", "AI cancel to rejection");
    return;
  }
  const std::string url = fmt::format("http://127.0.0.1:{}/v1/chat/completions", ntohs(address.sin_port));
  using Outcome = std::expected<int, pelmor::ai::AiError>;
  const std::pair<std::string, pelmor::ai::AiOperationWork<int>> waits[] = {
      {"provider stalls",
       [&](const pelmor::ai::AiRun& run) -> Outcome {
         (void)ai.runtime->client()->perform({.url = url, .stop = run.context().stop});
         return 0;
       }},
      {"git child runs",
       [](const pelmor::ai::AiRun& run) -> Outcome {
         (void)run_process({.argv = {"git", "-c", "alias.wait=!sleep 60", "wait"}}, run.context().stop);
         return 0;
       }},
  };
  const pelmor::ai::AiFrameTask task{
      .id_prefix = "commit-", .progress_task = "commitMessage", .usage_task = "commitMessage"};
  const pelmor::ai::AiFrameServices services{.ai = ai, .settings = pelmor::git::shared_settings(git), .events = {}};
  for (const auto& [name, work] : waits) {
    std::vector<double> latencies;
    for (int run = 0; run < 50; ++run) {
      const std::string id = fmt::format("bench-{}", run);
      auto outcome = std::async(std::launch::async, [&] {
        return pelmor::ai::run_ai_operation<int>(services, task, id, work, [](const Outcome& ended) {
          return pelmor::ai::failure_usage_report(ended.error());
        });
      });
      // Long enough for the request to be sent or the child to be started.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const auto start = std::chrono::steady_clock::now();
      if (!ai.operations.cancel(id) || outcome.get().has_value()) {
        fmt::print("{:<32} failed\n", "AI cancel to rejection");
        return;
      }
      latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::ranges::sort(latencies);
    fmt::print("{:<32} {}: median {:.2f} ms   worst {:.2f} ms   of 50\n", "AI cancel to rejection", name,
               latencies[latencies.size() / 2], latencies.back());
  }
  ai.workers.wait_idle();
  ::close(listener);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

// A 100 MB update package served over HTTPS on the loopback interface, with its minisign key and
// signature and the certificate authority that vouches for the server, all made for the run.
struct UpdatePackageServer {
  fs::path folder;
  std::string package;
  std::string public_key_base64;
  std::string signature_base64;
  httplib::SSLServer* server = nullptr;
  std::unique_ptr<httplib::SSLServer> owned;
  std::thread thread;
  int port = 0;

  ~UpdatePackageServer() {
    if (owned) {
      owned->stop();
      thread.join();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string url() const { return fmt::format("https://127.0.0.1:{}/package", port); }
};

std::optional<std::string> output_of(const std::vector<std::string>& argv, const fs::path& folder) {
  auto output = run_process({.argv = argv, .working_directory = folder});
  if (!output || !output->succeeded()) return std::nullopt;
  return output->stdout_bytes;
}

std::shared_ptr<UpdatePackageServer> serve_update_package() {
  auto made = std::make_shared<UpdatePackageServer>();
  made->folder = fs::temp_directory_path() / fmt::format("pelmor-bench-update-{}", ::getpid());
  fs::create_directories(made->folder);
  const fs::path at = made->folder;
  made->package.resize(100'000'000);
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= made->package.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(made->package.data() + i, &word, 8);
  }
  std::ofstream(at / "package", std::ios::binary) << made->package;
  const std::vector<std::vector<std::string>> setup = {
      {"minisign", "-G", "-W", "-p", "key.pub", "-s", "key.sec"},
      {"minisign", "-S", "-s", "key.sec", "-m", "package"},
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=bench", "-addext", "basicConstraints=critical,CA:TRUE"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
       "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
  };
  for (const auto& argv : setup) {
    if (!succeeds({.argv = argv, .working_directory = at})) return nullptr;
  }
  std::ofstream(at / "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  if (!succeeds({.argv = {"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                          "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                 .working_directory = at})) {
    return nullptr;
  }
  auto key = output_of({"base64", "-w0", "key.pub"}, at);
  auto signature = output_of({"base64", "-w0", "package.minisig"}, at);
  if (!key || !signature) return nullptr;
  made->public_key_base64 = *key;
  made->signature_base64 = *signature;
  made->owned = std::make_unique<httplib::SSLServer>((at / "server.pem").c_str(), (at / "server.key").c_str());
  made->server = made->owned.get();
  made->server->Get("/package", [package = &made->package](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(package->size(), "application/octet-stream",
                                  [package](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    return sink.write(package->data() + offset, std::min<std::size_t>(length, 1 << 20));
                                  });
  });
  made->port = made->server->bind_to_any_port("127.0.0.1");
  made->thread = std::thread([server = made->server] { server->listen_after_bind(); });
  while (!made->server->is_running()) std::this_thread::yield();
  return made;
}

// Downloading and verifying an update package, against curl fetching it and minisign checking it.
std::vector<BenchCase> update_download_cases(const std::string& only) {
  std::vector<BenchCase> list;
  const std::string name = "update download + verify, 100 MB";
  if (name.find(only) == std::string::npos) return list;
  auto served = serve_update_package();
  if (!served) return list;
  list.push_back({name,
                  [served] {
                    const pelmor::update::UpdateRecord update{.version = "1.0.0",
                                                              .download_url = served->url(),
                                                              .timeout = std::chrono::seconds(20),
                                                              .certificate_authority = served->folder / "ca.pem"};
                    auto package = pelmor::update::download_update_package(update, {.user_agent = "pelmor-bench"},
                                                                           [](const auto&) {});
                    if (!package) {
                      fmt::print(stderr, "pelmor_bench: {}\n", package.error());
                      return false;
                    }
                    auto verified = pelmor::update::verify_update_package(*package, served->signature_base64,
                                                                          served->public_key_base64, "1.0.0");
                    if (!verified) fmt::print(stderr, "pelmor_bench: {}\n", verified.error());
                    return verified.has_value();
                  },
                  [served] {
                    return succeeds({.argv = {"sh", "-c",
                                              "curl -sS --fail --cacert ca.pem -o downloaded '" + served->url() +
                                                  "' && minisign -Vq -m downloaded -x package.minisig -p key.pub"},
                                     .working_directory = served->folder});
                  }});
  return list;
}

// The AI configuration in force, resolved on every AI command: one resolution with twenty stored
// profiles (the selected one last) and a few variables set, timed over many runs. Aim: well under
// 0.1 ms.
void report_ai_resolution() {
  pelmor::settings::Settings settings;
  auto& ai = settings.extensions.ai;
  for (int i = 0; i < 20; ++i) {
    ai.profiles.push_back({.id = fmt::format("profile-{}", i),
                           .provider = pelmor::ai::AiProvider::open_router,
                           .endpoint = "  https://openrouter.example/api/v1 ",
                           .model = "vendor/some-model",
                           .extra_headers = {{"HTTP-Referer", "https://example.org"}, {"X-Title", "Pelmor"}},
                           .open_router = {.preferred_providers = {"one", "two"}}});
  }
  ai.selected_profile_id = "profile-19";
  ai.global_exclusions = {"*.lock", "secrets/**", "*.pem"};
  const auto overrides = pelmor::ai::AiLaunchOverrides::from_values(
      {{"PELMOR_AI_ENABLED", "1"}, {"PELMOR_AI_MODEL", "vendor/other"}, {"OPENROUTER_API_KEY", "sk-or"}}, "/");
  constexpr int runs = 20000;
  std::vector<double> batches;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t seen = 0;
    for (int i = 0; i < runs; ++i) {
      auto resolved = overrides.resolve(settings);
      if (!resolved) {
        fmt::print("{:<32} failed\n", "AI configuration resolution");
        return;
      }
      seen += resolved->sources.size();
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (seen == 0) return;
    batches.push_back(took.count() / runs);
  }
  std::ranges::sort(batches);
  fmt::print("{:<32} median {:.4f} ms   best {:.4f} ms   per resolution, 20 profiles\n", "AI configuration resolution",
             batches[batches.size() / 2], batches.front());
}

int main(int argc, char** argv) {
  std::optional<fs::path> repos;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--repos" && i + 1 < argc) {
      // Absolute: the clone case names the history by a file:// URL.
      repos = fs::absolute(argv[++i]);
      continue;
    }
    if (argument == "--only" && i + 1 < argc) {
      only = argv[++i];
      continue;
    }
    if (argument == "--rounds" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
      rounds = std::atoi(argv[++i]);
      continue;
    }
    fmt::print(stderr,
               "usage: pelmor_bench [--repos <folder made by bench/make-repos.sh>] [--only <text>] [--rounds <n>]\n");
    return 2;
  }
  // Both sides run git with the same configuration: none of the machine's or the user's.
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  // and, for the commits a stash makes, the identity the repositories were made with.
  for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(name, "Bench", 1);
  for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) ::setenv(name, "bench@example.com", 1);

  int failures = 0;
  auto all = cases(repos, only);
  for (auto& bench : settings_cases(only)) all.push_back(std::move(bench));
  for (auto& bench : settings_reply_cases(only)) all.push_back(std::move(bench));
  for (auto& bench : ai_usage_cases(only)) all.push_back(std::move(bench));
  for (auto& bench : theme_cases(only)) all.push_back(std::move(bench));
  for (auto& bench : global_config_cases(only)) all.push_back(std::move(bench));
  for (auto& bench : commit_search_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : commit_patch_export_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : branch_list_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : graph_page_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : history_page_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : update_download_cases(only)) all.push_back(std::move(bench));
  for (auto& bench : signature_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : large_commit_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : scale_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : commit_context_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : staging_cases(repos, only)) all.push_back(std::move(bench));
  for (auto& bench : writing_context_cases(repos, only)) all.push_back(std::move(bench));
  for (const auto& bench : all) {
    if (bench.name.find(only) == std::string::npos) continue;
    const auto timings = best_timings(bench);
    if (!timings) {
      fmt::print("{:<32} failed\n", bench.name);
      ++failures;
      continue;
    }
    const auto& [ours, reference] = *timings;
    fmt::print(
        "{:<32} ours {:>10.3f} ms   reference {:>10.3f} ms   ratio {:.2f}   processor ours {:.0f} ms, "
        "reference {:.0f} ms\n",
        bench.name, ours.wall, reference.wall, ours.wall / reference.wall, ours.processor, reference.processor);
    std::fflush(stdout);
  }
  if (std::string_view("clone line delay").find(only) != std::string_view::npos) report_clone_line_delay();
  if (std::string_view("reads under change, Default, GitCliOnly").find(only) != std::string_view::npos) {
    report_reads_under_change(repos);
  }
  if (std::string_view("avatar look-ups").find(only) != std::string_view::npos) report_avatar_look_ups();
  if (std::string_view("AI configuration resolution").find(only) != std::string_view::npos) report_ai_resolution();
  if (std::string_view("AI cancel to rejection").find(only) != std::string_view::npos) report_ai_cancel_latency();
  if (std::string_view("AI configuration view, AI privacy save").find(only) != std::string_view::npos) {
    pelmor::bench::report_ai_settings_commands(rounds);
  }
  if (std::string_view("OpenRouter catalogue page").find(only) != std::string_view::npos) {
    pelmor::bench::report_open_router_catalogue(rounds);
  }
  if (std::string_view("OpenRouter model details").find(only) != std::string_view::npos) {
    pelmor::bench::report_open_router_model_details(rounds);
  }
  if (std::string_view("ChatGPT event stream").find(only) != std::string_view::npos) {
    pelmor::bench::report_chatgpt_event_stream(rounds);
  }
  if (std::string_view("ChatGPT access token").find(only) != std::string_view::npos) {
    pelmor::bench::report_chatgpt_access_token(rounds);
  }
  if (std::string_view("model filter and sort").find(only) != std::string_view::npos) {
    pelmor::bench::report_model_filter_and_sort(rounds);
  }
  if (std::string_view("model page selection").find(only) != std::string_view::npos) {
    pelmor::bench::report_model_page_selection(rounds);
  }
  if (std::string_view("conflict region parse").find(only) != std::string_view::npos) {
    pelmor::bench::report_conflict_parse(rounds);
  }
  if (std::string_view("conflict proposal copy").find(only) != std::string_view::npos) {
    pelmor::bench::report_conflict_store_copy(rounds);
  }
  if (std::string_view("AI conflict eligibility").find(only) != std::string_view::npos) {
    pelmor::bench::report_conflict_eligibility(rounds);
  }
  if (std::string_view("stalled peer").find(only) != std::string_view::npos) pelmor::bench::report_stalled_peer(rounds);
  return failures == 0 ? 0 : 1;
}
