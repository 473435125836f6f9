#pragma once
// The conflict proposals of this process, kept in memory for an hour from when each was made. The
// store owns them: every read hands out a copy, and a stored proposal changes only inside
// `mutate`, under the store's lock, which is held for one map operation and never across a wait.
// Once an exception left an operation while it held the lock (a step may have left its proposal
// half changed), every operation fails with "conflictSessionUnavailable".
//
// Commands that work on one proposal's file (apply, undo, regeneration) also take that proposal's
// turn for their whole run, from look-up to record, so that two of them never interleave on one
// proposal; proposals of their own do not wait for each other.

#include <chrono>
#include <exception>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ai/ai_error.h"
#include "ai/conflicts/conflict_session.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// Exactly this old is still live; a nanosecond more is expired.
inline constexpr std::chrono::seconds conflict_proposal_lifetime{3600};

// One proposal's turn, held until it is dropped; movable, so a run can carry it.
class ConflictProposalTurn {
 public:
  explicit ConflictProposalTurn(std::shared_ptr<std::mutex> mutex) : mutex_(std::move(mutex)), lock_(*mutex_) {}

 private:
  std::shared_ptr<std::mutex> mutex_;  // kept alive while held; declared first, so unlocked before it goes
  std::unique_lock<std::mutex> lock_;
};

class ConflictSessionStore {
 public:
  explicit ConflictSessionStore(std::shared_ptr<const OperationClocks> clocks = system_operation_clocks());
  ConflictSessionStore(const ConflictSessionStore&) = delete;
  ConflictSessionStore& operator=(const ConflictSessionStore&) = delete;

  // The store's monotonic clock, by which proposals are made and expire.
  std::chrono::steady_clock::time_point now() const { return clocks_->monotonic(); }

  // A copy of the live proposal; "conflictProposalExpired" when there is none under the id.
  std::expected<ConflictSession, AiError> get(std::string_view id) const;
  // Evicts every expired proposal, then stores this one, replacing any under the same id.
  std::expected<void, AiError> insert(std::string id, ConflictSession session);
  // Discards the proposal under the id, expired or not; no proposal there is no failure.
  std::expected<void, AiError> remove(std::string_view id);

  // Waits until no other run holds the turn of the proposal under `id` (live, expired or unknown
  // alike), then holds it. Blocking: take it on a worker, never while holding another turn.
  ConflictProposalTurn take_turn(std::string_view id);

  // Runs `step` on the live proposal under the lock and answers what it answers, a
  // std::expected<T, AiError>; "conflictProposalExpired" before it runs when there is none. The
  // step does in-memory work only.
  template <typename Step>
  std::invoke_result_t<Step, ConflictSession&> mutate(std::string_view id, Step&& step) {
    std::lock_guard lock(mutex_);
    const BreakOnUnwind guard(broken_);
    auto session = live(id);
    if (!session) return std::unexpected(std::move(session.error()));
    return std::forward<Step>(step)(**session);
  }

 private:
  // Marks the store broken when an exception leaves the locked section it guards.
  class BreakOnUnwind {
   public:
    explicit BreakOnUnwind(bool& broken) : broken_(broken), exceptions_(std::uncaught_exceptions()) {}
    ~BreakOnUnwind() {
      if (std::uncaught_exceptions() > exceptions_) broken_ = true;
    }
    BreakOnUnwind(const BreakOnUnwind&) = delete;
    BreakOnUnwind& operator=(const BreakOnUnwind&) = delete;

   private:
    bool& broken_;
    int exceptions_;
  };

  bool expired(const ConflictSession& session) const;
  // The live proposal under the id; called with the lock held.
  std::expected<ConflictSession*, AiError> live(std::string_view id);
  std::expected<const ConflictSession*, AiError> live(std::string_view id) const;
  template <typename Store>
  static auto find_live(Store& store, std::string_view id)
      -> std::expected<decltype(&store.sessions_.begin()->second), AiError>;

  std::shared_ptr<const OperationClocks> clocks_;
  mutable std::mutex mutex_;
  mutable bool broken_ = false;  // set by a BreakOnUnwind, also in a const operation
  std::map<std::string, ConflictSession, std::less<>> sessions_;
  // The turns in use, by proposal id; an entry whose turn nobody holds or waits for is dropped.
  std::mutex turns_mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>, std::less<>> turns_;
};

}  // namespace pelmor::ai
