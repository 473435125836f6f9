#pragma once
// One local copy once its slot is taken: the phases, the operation's own cancel flag fed from
// CloneCancelFlag, the checks of the request by mode, the mode itself, and the clean-up of the
// staging folder by outcome.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "git/local_copy/copy_support.h"
#include "git/records/clone_requests.h"

namespace pelmor::git::local_copy {

// How often CloneCancelFlag is passed on to the operation's flag.
inline constexpr std::chrono::milliseconds cancel_watch_interval{50};

// Sets `target` once `source` is seen set, looking every cancel_watch_interval; stops when it goes.
class CancelWatch {
 public:
  CancelWatch(std::shared_ptr<const std::atomic<bool>> source, std::shared_ptr<std::atomic<bool>> target);

 private:
  std::jthread thread_;
};

#ifdef PELMOR_TEST_HOOKS
// How many cancels the watches have passed on so far, so that a test can wait for its own.
std::uint64_t cancels_passed_on();
#endif

// The texts come trimmed and the branch normalised.
LocalCopyOutcome run_local_copy_operation(std::string_view source, std::string_view destination,
                                          git::LocalCopyMode copy_mode, git::LocalCopyDestinationMode destination_mode,
                                          const std::optional<std::string>& branch, const git::ProgressSink& progress,
                                          std::shared_ptr<const std::atomic<bool>> clone_cancel);

// Files only: scan and snapshot, the staging folder, the tree to copy (the local source itself, or
// a clone of it in staging/source), the copy with its finalisation, and the clean-up.
LocalCopyOutcome run_files_only_copy(std::string_view source, std::string_view destination,
                                     git::LocalCopyDestinationMode destination_mode,
                                     const std::optional<std::string>& branch, const git::ProgressSink& progress,
                                     const OperationCancel& cancel);

}  // namespace pelmor::git::local_copy
