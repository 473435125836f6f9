#pragma once
// The git of one commit search, kept in its session's child slot while it runs so that a cancel
// from another thread can kill it. Dropping a SearchProcess takes git out of the slot, kills it if
// it still runs and reaps it.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "git/git_runner.h"
#include "git/records/progress_records.h"
#include "search_session.h"
#include "support/process_runner.h"

namespace pelmor::git::commit_search {

// How much of git's standard error a search keeps.
inline constexpr std::size_t search_error_limit = std::size_t{64} * 1024;

class SearchProcess {
 public:
  // Starts git's `run` for `session`. Nothing when the session was cancelled first (nothing is
  // started then); COMMIT_SEARCH_START_FAILED with the reason when git cannot be started.
  static std::expected<std::optional<SearchProcess>, CommitSearchFailure> spawn(const GitStreamRun& run,
                                                                                std::shared_ptr<SearchSession> session);

  SearchProcess(SearchProcess&&) = default;
  SearchProcess& operator=(SearchProcess&&) = delete;
  SearchProcess(const SearchProcess&) = delete;
  SearchProcess& operator=(const SearchProcess&) = delete;
  ~SearchProcess();

  // Reads git's standard output; 0 at its end, or the error's text.
  std::expected<std::size_t, std::string> read(std::span<char> buffer);
  // Waits for git's end: how it ended and its standard error (at most search_error_limit bytes),
  // or COMMIT_SEARCH_GIT_FAILED when waiting fails. Call once, after the output has ended.
  std::expected<support::ProcessOutput, CommitSearchFailure> finish();

 private:
  SearchProcess(std::shared_ptr<SearchSession> session, std::shared_ptr<support::PacedProcess> process)
      : session_(std::move(session)), process_(std::move(process)) {}

  void take_out_of_session();

  std::shared_ptr<SearchSession> session_;
  std::shared_ptr<support::PacedProcess> process_;
};

}  // namespace pelmor::git::commit_search
