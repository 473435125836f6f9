#include "stream_search.h"

#include <git2.h>

#include <optional>
#include <utility>

#include "git/git_runner.h"
#include "git/inprocess/commit_fields.h"
#include "git/inprocess/repository.h"
#include "git/text_trim.h"
#include "hash_lookup.h"
#include "search_command.h"
#include "search_process.h"
#include "search_record.h"

namespace pelmor::git::commit_search {

namespace {

void add_signature_kind(git_repository& repository, CommitHistoryItem& item) {
  git_oid id;
  if (git_oid_fromstr(&id, item.hash.c_str()) != 0) return;
  git_commit* found = nullptr;
  if (git_commit_lookup(&found, &repository, &id) != 0) return;
  const inprocess::CommitPtr commit(found);
  auto kind = inprocess::signature_key_type(*commit);
  if (!kind || !*kind) return;
  item.signature_status = SignatureStatus::signed_commit;
  item.key_type = std::move(*kind);
}

// A branch without commits: nothing to search. Anything else, an unreadable HEAD included, is
// left to git.
bool head_unborn(git_repository* repository) {
  return repository != nullptr && git_repository_head_unborn(repository) == 1;
}

// The events of one stream, each with the session's name and the count so far.
class EventSender {
 public:
  EventSender(const ProgressSink& sink, const std::string& session_id, const std::uint64_t& scanned)
      : sink_(sink), session_id_(session_id), scanned_(scanned) {}

  void send(std::vector<CommitHistoryItem> commits, CommitSearchStatus status) const {
    send_progress(
        sink_,
        CommitSearchEvent{
            .session_id = session_id_, .commits = std::move(commits), .scanned_count = scanned_, .status = status});
  }

 private:
  const ProgressSink& sink_;
  const std::string& session_id_;
  const std::uint64_t& scanned_;
};

}  // namespace

void enrich_matches(git_repository* repository, const CommitRefDecorations& decorations,
                    std::vector<CommitHistoryItem>& batch) {
  for (CommitHistoryItem& item : batch) {
    if (const auto labels = decorations.find(item.hash); labels != decorations.end()) {
      item.ref_decorations = labels->second;
    }
    if (repository != nullptr) add_signature_kind(*repository, item);
  }
}

std::expected<void, CommitSearchFailure> read_match_details(const CommitSearchRequest& request,
                                                            settings::CommitDateMode date_mode,
                                                            const ReadPrograms& programs,
                                                            std::vector<CommitHistoryItem>& batch) {
  if (batch.empty()) return {};
  std::string hashes;
  for (const CommitHistoryItem& item : batch) hashes.append(item.hash).push_back('\n');
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = match_details_arguments(date_mode),
                         .working_directory = request.repo_path,
                         .environment = {{"GIT_NO_LAZY_FETCH", "1"}},
                         .standard_input = std::move(hashes),
                         .output = GitOutputForm::bytes,
                         .shared_programs = programs});
  if (!output) return std::unexpected(failure(display_text(output.error())));
  if (!add_match_details(*output, batch)) return std::unexpected(failure("git did not show every commit it found"));
  return {};
}

CommitSearchFailure failure(std::string message) {
  return {.code = CommitSearchFailureCode::git_failed, .details = std::move(message)};
}

std::expected<void, CommitSearchFailure> stream_search(const CommitSearchRequest& request,
                                                       settings::CommitDateMode date_mode,
                                                       const std::shared_ptr<SearchSession>& session,
                                                       SearchControlReceiver& control, const ProgressSink& sink,
                                                       std::uint64_t& scanned, const SearchTiming& timing,
                                                       const std::function<void()>& ending) {
  const EventSender events(sink, session->session_id, scanned);
  const auto complete = [&](std::vector<CommitHistoryItem> commits) {
    if (ending) ending();
    events.send(std::move(commits), CommitSearchStatus::complete);
  };
  events.send({}, CommitSearchStatus::scanning);

  // Without the repository library's view the matches just carry no signature kind.
  auto opened = inprocess::discover_repository(request.repo_path);
  git_repository* repository = opened ? opened->get() : nullptr;
  if (request.scope == CommitLogScope::current_checkout && head_unborn(repository)) {
    complete({});
    return {};
  }

  // One look-up of the programs a read may start, for the scan and every read of the matches' rows.
  const ReadPrograms programs = read_programs(request.repo_path);
  // A commit named by its id is sent before the walk; the walk still finds the commits whose
  // messages mention it, and passes over the commit itself.
  std::optional<std::string> named_id;
  if (auto named = commit_named_by_query(request, programs)) {
    std::vector<CommitHistoryItem> first{std::move(*named)};
    if (read_match_details(request, date_mode, programs, first)) {
      named_id = first.front().hash;
      enrich_matches(repository, collect_commit_ref_decorations(request.repo_path).value_or(CommitRefDecorations{}),
                     first);
      if (session->cancelled) return {};
      events.send(std::move(first), CommitSearchStatus::scanning);
    }
  }

  auto spawned = SearchProcess::spawn(search_command(request, programs), session);
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  if (!*spawned) return {};
  SearchProcess& process = **spawned;

  const SearchQuery query(request.query);
  std::vector<CommitHistoryItem> batch;
  batch.reserve(search_batch_size);
  std::size_t since_pause = 0;
  auto last_event = timing.now();
  // Read on the first batch that needs them, then kept: the labels do not change during a search
  // as far as the page is concerned. A repository whose labels cannot be read gets none.
  std::optional<CommitRefDecorations> decorations;
  const auto enrich = [&]() -> std::expected<void, CommitSearchFailure> {
    if (batch.empty()) return {};
    if (auto details = read_match_details(request, date_mode, programs, batch); !details) return details;
    if (!decorations) decorations = collect_commit_ref_decorations(request.repo_path).value_or(CommitRefDecorations{});
    enrich_matches(repository, *decorations, batch);
    return {};
  };
  const auto take_batch = [&batch] {
    std::vector<CommitHistoryItem> taken = std::exchange(batch, {});
    batch.reserve(search_batch_size);
    return taken;
  };
  if (session->cancelled) return {};

  SearchRecordReader reader([&process](std::span<char> buffer) { return process.read(buffer); });
  SearchRecord record;
  for (;;) {
    auto read = reader.next(record);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) break;
    ++scanned;
    if (record.matches(query) && record.hash != named_id) {
      batch.push_back(std::move(record).into_history_item());
      ++since_pause;
    }
    const bool pause = since_pause == search_page_size;
    const bool due =
        pause || batch.size() == search_batch_size || timing.now() - last_event >= timing.progress_interval;
    if (!due) {
      if (session->cancelled) return {};
      continue;
    }
    if (auto enriched = enrich(); !enriched) {
      if (session->cancelled) return {};
      return std::unexpected(std::move(enriched.error()));
    }
    // Set before the event goes out, so a continue that answers it always finds the pause.
    if (pause) session->paused = true;
    if (session->cancelled) return {};
    events.send(take_batch(), pause ? CommitSearchStatus::paused : CommitSearchStatus::scanning);
    last_event = timing.now();
    if (pause) {
      control.receive();
      if (session->cancelled) return {};
      since_pause = 0;
    }
    if (session->cancelled) return {};
  }

  auto ended = process.finish();
  if (!ended) return std::unexpected(std::move(ended.error()));
  if (session->cancelled) return {};
  if (!ended->succeeded()) {
    // What was found before git failed still goes to the page, with its rows complete if they
    // can be read.
    if (enrich()) {
      if (!batch.empty()) events.send(take_batch(), CommitSearchStatus::scanning);
    }
    return std::unexpected(failure(std::string(trim(ended->stderr_text()))));
  }
  if (auto enriched = enrich(); !enriched) return std::unexpected(std::move(enriched.error()));
  complete(take_batch());
  return {};
}

}  // namespace pelmor::git::commit_search
