#pragma once
// The one clone or local copy a process runs at a time: the flag that stops it and its slot.
//
// The protocol both follow: check the whole request first, then take the slot, then clear the
// flag (a cancel that came before, also one left over from an earlier run, is forgotten), then
// read the flag while running. The slot is given back however the run ends.

#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "git/records/local_copy_records.h"

namespace pelmor::git {

// Set to stop the running clone or local copy, which polls it.
struct CloneCancelFlag {
  static constexpr std::string_view managed_name = "CloneCancelFlag";
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

// The slot of the one clone or local copy that may run at a time.
struct LocalCopyOperation {
  static constexpr std::string_view managed_name = "LocalCopyOperation";
  std::mutex mutex;
  bool running = false;
};

// Holds the slot taken by acquire_single_flight and empties it when it goes.
class SingleFlightGuard {
 public:
  explicit SingleFlightGuard(LocalCopyOperation& slot) : slot_(&slot) {}
  SingleFlightGuard(SingleFlightGuard&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
  SingleFlightGuard& operator=(SingleFlightGuard&&) = delete;
  SingleFlightGuard(const SingleFlightGuard&) = delete;
  SingleFlightGuard& operator=(const SingleFlightGuard&) = delete;
  ~SingleFlightGuard();

 private:
  LocalCopyOperation* slot_;
};

// Takes the slot; a LocalCopyError with the code busy while another clone or local copy holds it.
std::expected<SingleFlightGuard, LocalCopyError> acquire_single_flight(LocalCopyOperation& slot);

}  // namespace pelmor::git
