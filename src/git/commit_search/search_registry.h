#pragma once
// The commit searches of this process, one per window at most, each on a thread of its own that the
// registry owns: going away, it cancels every search and joins its thread. Its calls return at once
// and are safe from any thread; a search's events travel through its sink.

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "git/records/commit_search_records.h"
#include "git/records/commit_search_requests.h"
#include "search_session.h"
#include "settings/settings_enumerations.h"
#include "stream_search.h"
#include "support/thread_group.h"

namespace pelmor::git::commit_search {

class SearchRegistry {
 public:
  explicit SearchRegistry(SearchTiming timing = {}) : timing_(std::move(timing)) {}
  SearchRegistry(const SearchRegistry&) = delete;
  SearchRegistry& operator=(const SearchRegistry&) = delete;
  ~SearchRegistry();

  // Starts a search of the window's, cancelling the one it had. A request without a session name or
  // with a blank query fails with COMMIT_SEARCH_INVALID_REQUEST and changes nothing; a thread that
  // cannot be made, with COMMIT_SEARCH_START_FAILED. The session is returned for its flags.
  std::expected<std::shared_ptr<SearchSession>, CommitSearchFailure> start(const std::string& label,
                                                                           CommitSearchRequest request,
                                                                           settings::CommitDateMode date_mode,
                                                                           ProgressSink sink);
  // Lets the window's paused search go on; nothing while it scans. COMMIT_SEARCH_SESSION_MISSING
  // when the window's search is not the one named (or has ended).
  std::expected<void, CommitSearchFailure> continue_search(std::string_view label, std::string_view session_id);
  // Cancels the window's search if it is the one named.
  void cancel(std::string_view label, std::string_view session_id);
  // Cancels the window's search, whichever it is: the window is going away.
  void cancel_window(std::string_view label);

 private:
  void run(std::string label, CommitSearchRequest request, settings::CommitDateMode date_mode,
           std::shared_ptr<SearchSession> session, SearchControlReceiver control, ProgressSink sink);
  // Forgets the window's search if it is still this one, not a newer.
  void forget(const std::string& label, const std::shared_ptr<SearchSession>& session);

  const SearchTiming timing_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<SearchSession>> sessions_;  // under mutex_
  support::ThreadGroup searches_;
};

}  // namespace pelmor::git::commit_search
