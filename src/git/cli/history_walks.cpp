#include "history_walks.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/record_fields.h"
#include "git/repository_programs.h"
#include "ref_storage_stamp.h"
#include "signature_kinds.h"
#include "support/process_runner.h"
#include "support/side_by_side.h"

namespace pelmor::git {

namespace {

// The Log's two scopes and its graph may be switched between without reading again; each walk of
// a long history holds tens of megabytes.
constexpr std::size_t walks_kept = 3;

enum class WalkState { reading, read, failed };

// The walk a new one replaces, kept when it still stands.
struct Earlier {
  RefStorageStamp stamp;
  std::shared_ptr<const HistoryWalkRows> rows;
  std::shared_ptr<const HistoryWalkSignatures> signatures;
};

// One walk and the thread that reads it. Dropping it stops the reading (git's process group is
// ended) and waits for the thread.
struct Walk {
  HistoryWalkKey key;
  std::uint64_t last_used = 0;
  // Guarded by the registry's mutex.
  WalkState state = WalkState::reading;
  std::optional<RefStorage> storage;
  RefStorageStamp stamp;
  std::shared_ptr<const HistoryWalkRows> rows;
  std::shared_ptr<const HistoryWalkSignatures> signatures;
  bool signatures_pending = true;  // false once read, or given up
  std::optional<Earlier> earlier;  // set before the reader starts; read by it alone
  std::jthread reader;             // last: stopped and joined before the rest goes
};

class Registry {
 public:
  std::optional<HistoryWalkPage> page(const HistoryWalkKey& key, std::size_t offset, std::size_t limit,
                                      const std::optional<std::string>& after_hash) {
    std::shared_ptr<const HistoryWalkRows> rows;
    std::shared_ptr<const HistoryWalkSignatures> signatures;
    RefStorage storage;
    RefStorageStamp stamp;
    {
      std::lock_guard lock(mutex_);
      const std::shared_ptr<Walk> walk = find(key);
      if (!walk || walk->state != WalkState::read) return std::nullopt;
      walk->last_used = ++uses_;
      rows = walk->rows;
      signatures = walk->signatures;
      storage = *walk->storage;
      stamp = walk->stamp;
    }
    if (read_ref_storage_stamp(storage) != stamp) return std::nullopt;
    const std::size_t count = rows->lines.size();
    if (offset > count || (!rows->whole && offset + limit > count)) return std::nullopt;
    if (after_hash && offset > 0 && row_id(rows->lines[offset - 1]) != *after_hash) return std::nullopt;
    const std::size_t end = std::min(count, offset + limit);
    return HistoryWalkPage{
        .rows = rows, .lines = std::span(rows->lines).subspan(offset, end - offset), .signatures = signatures};
  }

  void start(const HistoryWalkKey& key, HistoryWalkRuns runs) {
    // Dropped outside the lock: each one's reader is stopped and joined, and it takes the lock to end.
    std::vector<std::shared_ptr<Walk>> dropped;
    std::unique_lock lock(mutex_);
    auto walk = std::make_shared<Walk>();
    walk->key = key;
    if (const std::shared_ptr<Walk> existing = find(key)) {
      // One still being read finds for itself whether the history changed meanwhile.
      if (existing->state == WalkState::reading || existing->signatures_pending) return;
      walk->storage = existing->storage;
      // Whether it still stands is for the new reader to find, off the caller's thread.
      if (existing->state == WalkState::read) {
        walk->earlier = Earlier{.stamp = existing->stamp, .rows = existing->rows, .signatures = existing->signatures};
      }
      dropped.push_back(existing);
      std::erase(walks_, existing);
    }
    if (walks_.size() >= walks_kept) {
      const auto oldest = std::ranges::min_element(walks_, {}, &Walk::last_used);
      dropped.push_back(*oldest);
      walks_.erase(oldest);
    }
    walk->last_used = ++uses_;
    walks_.push_back(walk);
    // The thread refers to the walk only through this pointer, which the walk outlives: its
    // destructor joins the thread.
    Walk* const reading = walk.get();
    walk->reader = std::jthread(
        [this, reading, runs = std::move(runs)](std::stop_token stop) { read_walk(*reading, runs, stop); });
    lock.unlock();
  }

  bool wait(const HistoryWalkKey& key, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] {
      const std::shared_ptr<Walk> walk = find(key);
      return !walk || walk->state == WalkState::failed || (walk->state == WalkState::read && !walk->signatures_pending);
    });
    const std::shared_ptr<Walk> walk = find(key);
    return walk && walk->state == WalkState::read;
  }

  ~Registry() {
    std::vector<std::shared_ptr<Walk>> walks;
    {
      std::lock_guard lock(mutex_);
      walks.swap(walks_);
    }
  }

 private:
  static std::string_view row_id(std::string_view line) { return line.substr(0, line.find(unit_separator)); }

  std::shared_ptr<Walk> find(const HistoryWalkKey& key) const {
    const auto found = std::ranges::find(walks_, key, [](const std::shared_ptr<Walk>& walk) { return walk->key; });
    return found == walks_.end() ? nullptr : *found;
  }

  void finish(Walk& walk, WalkState state, std::optional<RefStorage> storage, RefStorageStamp stamp,
              std::shared_ptr<const HistoryWalkRows> rows) {
    {
      std::lock_guard lock(mutex_);
      walk.state = state;
      walk.storage = std::move(storage);
      walk.stamp = std::move(stamp);
      walk.rows = std::move(rows);
      if (state == WalkState::failed) walk.signatures_pending = false;
    }
    changed_.notify_all();
  }

  void finish_signatures(Walk& walk, std::shared_ptr<const HistoryWalkSignatures> signatures) {
    {
      std::lock_guard lock(mutex_);
      walk.signatures = std::move(signatures);
      walk.signatures_pending = false;
    }
    changed_.notify_all();
  }

  void read_walk(Walk& walk, const HistoryWalkRuns& runs, std::stop_token stop) {
    std::optional<RefStorage> storage;
    {
      std::lock_guard lock(mutex_);
      storage = walk.storage;
    }
    const std::filesystem::path repository = walk.key.repository;
    if (!storage) {
      auto located = locate_ref_storage(repository);
      if (!located) return finish(walk, WalkState::failed, std::nullopt, {}, nullptr);
      storage = std::move(*located);
    }
    RefStorageStamp before = read_ref_storage_stamp(*storage);
    // A walk asked for again (each refresh asks) costs a look at the files, not a read, while the
    // one it replaces still stands.
    if (walk.earlier && walk.earlier->stamp == before) {
      finish(walk, WalkState::read, std::move(storage), std::move(before), std::move(walk.earlier->rows));
      return finish_signatures(walk, std::move(walk.earlier->signatures));
    }
    // The history changed: the walk it replaces is no longer needed, and holding it would keep two
    // walks of the view for as long as this one stands.
    walk.earlier.reset();
    // The raw commits take git longer than the rows; pages are cut before they have come.
    auto kinds = support::read_side_by_side([&] { return read_signature_kinds(repository, runs.raw_commits, stop); });
    auto output =
        run_git({.kind = GitRunKind::read, .arguments = runs.rows, .working_directory = repository, .stop = stop});
    // Changed while it was read: the rows may mix two histories.
    if (!output || read_ref_storage_stamp(*storage) != before) {
      return finish(walk, WalkState::failed, std::move(storage), {}, nullptr);
    }
    auto rows = std::make_shared<HistoryWalkRows>();
    rows->text = std::move(*output);
    // Held while the view is open: without the room the output grew into.
    rows->text.shrink_to_fit();
    rows->lines = nonblank_lines(rows->text);
    rows->lines.shrink_to_fit();
    rows->whole = rows->lines.size() < history_walk_rows;
    finish(walk, WalkState::read, storage, before, std::move(rows));
    auto signatures = kinds.get();
    if (!signatures || read_ref_storage_stamp(*storage) != before) return finish_signatures(walk, nullptr);
    finish_signatures(walk, std::make_shared<const HistoryWalkSignatures>(std::move(*signatures)));
  }

  // The signature kinds of the raw commits, read line by line as git prints them.
  static std::optional<std::unordered_map<std::string, std::string>> read_signature_kinds(
      const std::filesystem::path& repository, const GitArgumentList& arguments, std::stop_token stop) {
    RawLogSignatures signatures;
    auto ran = run_git_by_lines(
        {.kind = GitRunKind::read, .arguments = arguments, .working_directory = repository, .discard_stderr = true},
        {.on_stdout_line = [&signatures](std::string_view line) { signatures.add_line(line); }}, std::move(stop));
    if (!ran || !ran->succeeded()) return std::nullopt;
    return std::move(signatures).kinds();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Walk>> walks_;
  std::uint64_t uses_ = 0;
};

Registry& registry() {
  static Registry walks;
  return walks;
}

}  // namespace

std::optional<HistoryWalkPage> history_walk_page(const HistoryWalkKey& key, std::size_t offset, std::size_t limit,
                                                 const std::optional<std::string>& after_hash) {
  return registry().page(key, offset, limit, after_hash);
}

void start_history_walk(const HistoryWalkKey& key, HistoryWalkRuns runs) { registry().start(key, std::move(runs)); }

bool wait_for_history_walk(const HistoryWalkKey& key, std::chrono::milliseconds timeout) {
  return registry().wait(key, timeout);
}

}  // namespace pelmor::git
