#pragma once
// The conflict proposals of this process, kept in memory for an hour from when each was made. The
// store owns them: every read hands out a copy, and a stored proposal changes only inside
// `mutate`, under the store's lock, which is held for one map operation and never across a wait.
// Once an exception left an operation while it held the lock (a step may have left its proposal
// half changed), every operation fails with "conflictSessionUnavailable".
//
// Commands that work on one proposal (apply, undo, regeneration) also take that proposal's turn for
// their whole run, from look-up to record, so that two of them never interleave on one proposal;
// proposals of their own do not wait for each other. An apply or undo waits for another apply or
// undo, which is file work of a moment; a regeneration holds the turn while the provider answers,
// which may be minutes, so whoever comes meanwhile is refused at once instead.

#include <chrono>
#include <condition_variable>
#include <cstddef>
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

class ConflictSessionStore;

// What a run holding a proposal's turn does with it.
enum class ConflictTurnUse {
  file_work,     // an apply or an undo
  regeneration,  // a new provider run for some of the regions
};

// One proposal's turn, held until it is dropped; movable, so a run can carry it.
class ConflictProposalTurn {
 public:
  ConflictProposalTurn(ConflictProposalTurn&& other) noexcept
      : store_(std::exchange(other.store_, nullptr)), id_(std::move(other.id_)) {}
  ConflictProposalTurn& operator=(ConflictProposalTurn&&) = delete;
  ConflictProposalTurn(const ConflictProposalTurn&) = delete;
  ConflictProposalTurn& operator=(const ConflictProposalTurn&) = delete;
  ~ConflictProposalTurn();

 private:
  friend class ConflictSessionStore;
  ConflictProposalTurn(ConflictSessionStore& store, std::string id) : store_(&store), id_(std::move(id)) {}

  ConflictSessionStore* store_;
  std::string id_;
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

  // Holds the turn of the proposal under `id` (live, expired or unknown alike), once no other run
  // holds it: waits while an apply or undo holds it, and fails at once with
  // "conflictRegenerationInProgress" while a regeneration does, also one that takes it while this
  // call waits. Blocking: take it on a worker, never while holding another turn.
  std::expected<ConflictProposalTurn, AiError> take_turn(std::string_view id, ConflictTurnUse use);
#ifdef PELMOR_TEST_HOOKS
  // How many calls wait for the turn under `id`: the tests see by it that a call waits.
  std::size_t waiting_for_turn(std::string_view id) {
    const std::lock_guard lock(turns_mutex_);
    const auto found = turns_.find(id);
    return found == turns_.end() ? 0 : found->second.waiting;
  }
#endif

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
  friend class ConflictProposalTurn;
  void give_back_turn(const std::string& id);

  struct Turn {
    bool held = false;
    bool regeneration = false;  // what the holder does
    std::size_t waiting = 0;
  };
  // The turns held or waited for, by proposal id; an entry goes once neither is the case.
  std::mutex turns_mutex_;
  std::condition_variable turns_changed_;
  std::map<std::string, Turn, std::less<>> turns_;
};

}  // namespace pelmor::ai
