/*
 * Hands progress records to their sink as JSON and instantiates the writers that the header
 * declares extern.
 */
#include "local_copy_records.h"
#include "support/json_record.h"

namespace pelmor::git {

void send_progress(const ProgressSink& sink, const LocalCopyProgress& progress) noexcept {
  // The text is built inside the callback, so serialisation runs under deliver_progress.
  deliver_progress(sink, [&] { return support::write_json(progress); });
}

}  // namespace pelmor::git

namespace pelmor::support {

template std::string write_json(const git::LocalCopyProgress&);
template std::string write_json(const git::LocalCopyResult&);
template std::string write_json(const git::LocalCopyError&);

}  // namespace pelmor::support
