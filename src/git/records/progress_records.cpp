#include "progress_records.h"
#include "support/json_record.h"

namespace pelmor::git {
namespace {

template <typename Record>
void send_record(const ProgressSink& sink, const Record& record) noexcept {
  if (!sink) return;
  // The sink belongs to the page's side; nothing it throws may end the operation that reports.
  try {
    sink(support::write_json(record));
  } catch (...) {  // NOLINT(bugprone-empty-catch): the report is lost, the operation goes on
  }
}

}  // namespace

void send_progress(const ProgressSink& sink, const CommitProgressEvent& event) noexcept { send_record(sink, event); }

void send_progress(const ProgressSink& sink, const LocalCopyProgress& progress) noexcept {
  send_record(sink, progress);
}

void send_progress(const ProgressSink& sink, const CommitSearchEvent& event) noexcept { send_record(sink, event); }

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const git::CommitProgressEvent&);
template std::string write_json(const git::LocalCopyProgress&);
template std::string write_json(const git::LocalCopyResult&);
template std::string write_json(const git::LocalCopyError&);
template std::string write_json(const git::CommitSearchEvent&);
template std::string write_json(const git::CommitSearchFailure&);

}  // namespace pelmor::support
