#pragma once
// A named mutex that stays usable after a holder left it by an exception: the lock is marked, and
// every later taking writes "Recovering from poisoned avatar mutex: <name>" to standard error and
// goes on with the value behind it.

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>

namespace pelmor::avatar {

class RecoveringMutex {
 public:
  explicit RecoveringMutex(std::string_view name) : name_(name) {}

  class Guard {
   public:
    explicit Guard(RecoveringMutex& mutex);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    RecoveringMutex& mutex_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_start_;
  };

 private:
  std::string_view name_;
  std::mutex mutex_;
  std::atomic<bool> poisoned_ = false;
};

}  // namespace pelmor::avatar
