#include "search_process.h"

#include <mutex>

namespace pelmor::git::commit_search {

std::expected<std::optional<SearchProcess>, CommitSearchFailure> SearchProcess::spawn(
    const GitStreamRun& run, std::shared_ptr<SearchSession> session) {
  std::lock_guard lock(session->child_mutex);
  if (session->cancelled) return std::nullopt;
  auto started = start_git_paced(run, search_error_limit);
  if (!started) {
    return std::unexpected(CommitSearchFailure{CommitSearchFailureCode::start_failed, started.error().message});
  }
  std::shared_ptr<support::PacedProcess> process = std::move(*started);
  session->child = process;
  return SearchProcess(std::move(session), std::move(process));
}

void SearchProcess::take_out_of_session() {
  std::lock_guard lock(session_->child_mutex);
  session_->child.reset();
}

SearchProcess::~SearchProcess() {
  if (!session_) return;  // moved from
  take_out_of_session();
  // The last owner now: a git that still runs is killed and reaped here.
  process_.reset();
}

std::expected<std::size_t, std::string> SearchProcess::read(std::span<char> buffer) {
  auto count = process_->read_output(buffer);
  if (!count) return std::unexpected(std::move(count.error().message));
  return *count;
}

std::expected<support::ProcessOutput, CommitSearchFailure> SearchProcess::finish() {
  auto ended = process_->wait();
  // Reaped, or not to be waited for again: either way no cancel may signal it any more.
  take_out_of_session();
  if (!ended) return std::unexpected(CommitSearchFailure{CommitSearchFailureCode::git_failed, ended.error().message});
  return std::move(*ended);
}

}  // namespace pelmor::git::commit_search
