/*
 * Keeps the current search of each window label and passes continue and cancel calls on to it.
 * start() stores a new session, cancels the one it displaced and has a thread execute run(), which
 * drives stream_search() and drops the entry at the end. The map is shared between callers and
 * search threads under mutex_, while each thread holds its session by a pointer of its own.
 */
#include "search_registry.h"

#include <utility>

#include "support/white_space.h"

namespace pelmor::git::commit_search {

namespace {

CommitSearchFailure session_missing(std::string details = {}) {
  return {.code = CommitSearchFailureCode::session_missing, .details = std::move(details)};
}

}  // namespace

std::expected<std::shared_ptr<SearchSession>, CommitSearchFailure> SearchRegistry::start(
    const std::string& label, CommitSearchRequest request, settings::CommitDateMode date_mode, ProgressSink sink) {
  if (request.session_id.empty() || support::trim_white_space(request.query).empty()) {
    return std::unexpected(CommitSearchFailure{.code = CommitSearchFailureCode::invalid_request});
  }
  auto [sender, receiver] = make_search_control_channel();
  auto session = std::make_shared<SearchSession>(std::move(sender), request.session_id);
  std::shared_ptr<SearchSession> replaced;
  {
    // The session goes into the map before its thread starts. Stored afterwards, a search that
    // ended at once would find no entry to forget and leave a finished session behind.
    std::lock_guard lock(mutex_);
    replaced = std::exchange(sessions_[label], session);
  }
  // Outside the registry's lock: its git may take a moment to kill.
  if (replaced) replaced->cancel();
  auto started = searches_.start([this, label, request = std::move(request), date_mode, session,
                                  receiver = std::move(receiver), sink = std::move(sink)](std::stop_token) mutable {
    run(std::move(label), std::move(request), date_mode, std::move(session), std::move(receiver), std::move(sink));
  });
  if (!started) {
    // Left in place, the entry would let continue_search() find a search that no thread runs.
    forget(label, session);
    return std::unexpected(CommitSearchFailure{.code = CommitSearchFailureCode::start_failed,
                                               .details = "cannot start the search: " + started.error()});
  }
  return session;
}

SearchRegistry::~SearchRegistry() {
  std::unordered_map<std::string, std::shared_ptr<SearchSession>> running;
  {
    // Swapped out so that mutex_ is free before join_all(): an ending thread takes it in forget(),
    // and joining under it would deadlock.
    std::lock_guard lock(mutex_);
    running.swap(sessions_);
  }
  // Cancelling comes before joining because a paused search waits on its control channel until it
  // is woken.
  for (auto& [label, session] : running) session->cancel();
  searches_.join_all();
}

std::expected<void, CommitSearchFailure> SearchRegistry::continue_search(std::string_view label,
                                                                         std::string_view session_id) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(std::string(label));
  if (found == sessions_.end() || found->second->session_id != session_id) return std::unexpected(session_missing());
  SearchSession& session = *found->second;
  // A swap: of two continues racing for one pause, only one wakes the search.
  if (!session.paused.exchange(false)) return {};
  if (!session.control.send()) return std::unexpected(session_missing("sending on a closed channel"));
  return {};
}

void SearchRegistry::cancel(std::string_view label, std::string_view session_id) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(std::string(label));
  if (found == sessions_.end() || found->second->session_id != session_id) return;
  found->second->cancel();
  // The thread still holds the session. Its own forget() later finds no entry, or a newer
  // search's, and leaves the map alone.
  sessions_.erase(found);
}

void SearchRegistry::cancel_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(std::string(label));
  if (found == sessions_.end()) return;
  found->second->cancel();
  sessions_.erase(found);
}

void SearchRegistry::run(std::string label, CommitSearchRequest request, settings::CommitDateMode date_mode,
                         std::shared_ptr<SearchSession> session, SearchControlReceiver control, ProgressSink sink) {
  // Lives outside the stream so that an error event can still report how many commits were read
  // before the failure.
  std::uint64_t scanned = 0;
  // The window's entry goes before the last event, so a page acting on it finds the search over.
  auto outcome =
      stream_search(request, date_mode, session, control, sink, scanned, timing_, [&] { forget(label, session); });
  // A cancelled search reports nothing, not even the failure its killed git caused.
  if (!outcome && !session->cancelled) {
    forget(label, session);
    send_progress(sink, CommitSearchEvent{.session_id = session->session_id,
                                          .scanned_count = scanned,
                                          .status = CommitSearchStatus::error,
                                          .error = std::move(outcome.error())});
  }
  // Needed for a stream stopped by a cancel, which can return without calling the ending callback.
  // After the other outcomes the entry is already gone and this does nothing.
  forget(label, session);
}

void SearchRegistry::forget(const std::string& label, const std::shared_ptr<SearchSession>& session) {
  std::lock_guard lock(mutex_);
  const auto found = sessions_.find(label);
  // Compares the session pointer, not the id: once search B has replaced A in a window, A's thread
  // leaves B's entry untouched even if both carry the same session id.
  if (found != sessions_.end() && found->second == session) sessions_.erase(found);
}

}  // namespace pelmor::git::commit_search
