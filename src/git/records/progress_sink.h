#pragma once
// Where an operation hands the records it sends to the page while it runs (on the channel the page
// passed as `onProgress` or `onEvent`), and how one record is handed over.

#include <functional>
#include <string>

namespace pelmor::git {

// One compact JSON text each.
using ProgressSink = std::function<void(std::string json)>;

// Writes one record with `write` and hands it to the sink. Delivery is best effort: without a sink,
// or when writing or the sink fails because the page has gone, the record is dropped and the
// operation goes on.
template <typename Write>
void deliver_progress(const ProgressSink& sink, const Write& write) noexcept {
  if (!sink) return;
  // The sink belongs to the page's side; nothing it throws may end the operation that reports.
  try {
    sink(write());
  } catch (...) {  // NOLINT(bugprone-empty-catch): the report is lost, the operation goes on
  }
}

}  // namespace pelmor::git
