/*
 * Hands deliver_progress a callback that writes the event as JSON, so the text is built only when
 * that callback is run.
 */
#include "commit_progress_records.h"
#include "support/json_record.h"

namespace pelmor::git {

void send_progress(const ProgressSink& sink, const CommitProgressEvent& event) noexcept {
  deliver_progress(sink, [&] { return support::write_json(event); });
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const git::CommitProgressEvent&);

}  // namespace pelmor::support
