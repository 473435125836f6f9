#pragma once
// The work of one commit search on its session's thread: one git log over the history, every
// commit matched here against the query, the matches sent to the page in small batches with their
// labels and signature kind, a pause after every hundred until the page asks for more, and progress
// while nothing matches.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "git/cli/ref_decorations.h"
#include "git/records/commit_search_records.h"
#include "git/records/commit_search_requests.h"
#include "search_control.h"
#include "search_session.h"
#include "settings/settings_enumerations.h"

struct git_repository;

namespace pelmor::git::commit_search {

// Most matches in one event.
inline constexpr std::size_t search_batch_size = 25;
// Matches after which the search waits for continue_commit_search.
inline constexpr std::size_t search_page_size = 100;

// The search's sense of time, which tests replace with a clock of their own.
struct SearchTiming {
  // Longest time between two events while git prints, so the page sees the scan go on.
  std::chrono::milliseconds progress_interval{100};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Runs the search and sends each of its events through `sink`: first "scanning" with nothing scanned,
// then "scanning" and "paused" ones, and a last "complete". A failure is returned for the caller to
// report, unless the session is cancelled: then the stream just stops, and git is killed.
// `scanned` counts the commits read so far. `ending`, when given, runs just before the "complete"
// is sent, so that a page acting on it already finds the search over.
std::expected<void, CommitSearchFailure> stream_search(const CommitSearchRequest& request,
                                                       settings::CommitDateMode date_mode,
                                                       const std::shared_ptr<SearchSession>& session,
                                                       SearchControlReceiver& control, const ProgressSink& sink,
                                                       std::uint64_t& scanned, const SearchTiming& timing = {},
                                                       const std::function<void()>& ending = {});

// Gives each match its labels from `decorations`, and with a repository also its signature kind.
void enrich_matches(git_repository* repository, const CommitRefDecorations& decorations,
                    std::vector<CommitHistoryItem>& batch);

// The failure of a git that ended badly, with what it said.
CommitSearchFailure failure(std::string message);

}  // namespace pelmor::git::commit_search
