#pragma once
// The history in topological order costs git a walk of every commit before it prints the first
// one, whatever page is asked for, and a page deep into any order costs a walk past every commit
// before it. So once a view's first page has been read in topological order (its second page in
// git's own order), the whole walk of that view (a repository, a scope, an order, a date form) is
// read once more in the background, to its end, with the same arguments, and the later pages of
// the view are cut from it. A walk stands while
// the references, HEAD and the other files its rows depend on stay as they were when it was read
// (ref_storage_stamp.h); a first page asked for again (a refresh) starts a new walk unless the one
// there still stands.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "git/git_arguments.h"
#include "git/records/commit_log_scope.h"
#include "settings/settings_enumerations.h"

namespace pelmor::git {

struct HistoryWalkKey {
  std::string repository;
  CommitLogScope scope = CommitLogScope::current_checkout;
  settings::CommitDateMode date_mode = settings::CommitDateMode::author_date;
  bool topo_order = false;  // also for every walk of all references
  friend bool operator==(const HistoryWalkKey&, const HistoryWalkKey&) = default;
};

// The runs that read a whole walk: its rows in order, and the raw commits of the same history,
// whose signature headers say which rows are signed.
struct HistoryWalkRuns {
  GitArgumentList rows;
  GitArgumentList raw_commits;
};

// A walk read to its end, or to the most rows a walk keeps.
struct HistoryWalkRows {
  std::string text;                     // git's output, owned for `lines`
  std::vector<std::string_view> lines;  // one a commit, trimmed, in git's order
  bool whole = false;                   // false: the history goes on past the last line
};

// Full commit id to "ssh" or "gpg", for the signed commits of a walk.
using HistoryWalkSignatures = std::unordered_map<std::string, std::string>;

// Rows of one page, kept alive by `rows`. The signature headers of the history are read beside
// its rows and may come later: until they have, `signatures` is empty and the page's own are read.
struct HistoryWalkPage {
  std::shared_ptr<const HistoryWalkRows> rows;
  std::span<const std::string_view> lines;
  std::shared_ptr<const HistoryWalkSignatures> signatures;
};

// The most rows a walk keeps: pages beyond them are read from git each.
inline constexpr std::size_t history_walk_rows = 200'000;

// The `limit` rows after `offset` of the walk of `key`, when that walk has been read, still stands
// and holds them all (or ends before them), and its row before `offset` is `after_hash` when that
// is given: the page before was cut from the same order. Otherwise nothing, and git is asked.
std::optional<HistoryWalkPage> history_walk_page(const HistoryWalkKey& key, std::size_t offset, std::size_t limit,
                                                 const std::optional<std::string>& after_hash);

// Starts reading the walk of `key` in the background, in place of the one there, unless that one
// is being read or has been read and still stands. Returns at once.
void start_history_walk(const HistoryWalkKey& key, HistoryWalkRuns runs);

// Waits until the walk of `key`, its signature headers too, has been read or has failed, at most
// `timeout`; whether its rows were read.
bool wait_for_history_walk(const HistoryWalkKey& key, std::chrono::milliseconds timeout);

}  // namespace pelmor::git
