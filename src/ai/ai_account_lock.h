#pragma once
// The one permit the ChatGPT sign-in and sign-out commands hold for their whole run, so that two
// account operations never overlap. A command waiting for it can be stopped.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace pelmor::ai {

class AiAccountLock {
 public:
  // Held while it lives; gives the permit back when it ends.
  class Permit {
   public:
    Permit(Permit&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Permit& operator=(Permit&&) = delete;
    ~Permit();

   private:
    friend class AiAccountLock;
    explicit Permit(AiAccountLock* lock) : lock_(lock) {}
    AiAccountLock* lock_;
  };

  // Waits for the permit; none when `stop` came first.
  std::optional<Permit> acquire(std::stop_token stop = {});
  // The permit when it is free at once.
  std::optional<Permit> try_acquire();

 private:
  std::mutex mutex_;
  std::condition_variable_any released_;
  bool held_ = false;
};

}  // namespace pelmor::ai
