/*
 * Keeps proposals in one map and the turns on them in another, each under its own mutex, and no
 * method here holds both. Reads and mutations reach a proposal through `find_live`, which decides
 * whether it may still be used. A turn is separate from the proposal's data: the store does not
 * check that a caller of `get`, `insert` or `remove` holds one, so commands must take it first.
 */
#include "ai/conflicts/conflict_session_store.h"

#include <iterator>
#include <string>

namespace pelmor::ai {

ConflictSessionStore::ConflictSessionStore(std::shared_ptr<const OperationClocks> clocks)
    : clocks_(std::move(clocks)) {}

// Expiry is only a test on look-up; the entry itself stays in the map until an insert or a remove
// takes it out.
bool ConflictSessionStore::expired(const ConflictSession& session) const {
  return now() - session.created_at > conflict_proposal_lifetime;
}

// One body for the const and the mutable look-up: `decltype` yields a pointer of matching
// constness. The pointer is good only while the caller holds `mutex_`, since a later insert may
// erase the entry.
template <typename Store>
auto ConflictSessionStore::find_live(Store& store, std::string_view id)
    -> std::expected<decltype(&store.sessions_.begin()->second), AiError> {
  if (store.broken_) return std::unexpected(ai_error(error_code::conflict_session_unavailable));
  const auto found = store.sessions_.find(id);
  // An id that never existed and one that expired or was removed answer alike.
  if (found == store.sessions_.end() || store.expired(found->second)) {
    return std::unexpected(ai_error(error_code::conflict_proposal_expired));
  }
  return &found->second;
}

std::expected<ConflictSession*, AiError> ConflictSessionStore::live(std::string_view id) {
  return find_live(*this, id);
}

std::expected<const ConflictSession*, AiError> ConflictSessionStore::live(std::string_view id) const {
  return find_live(*this, id);
}

// A moved-from turn has a null store, so each turn is given back once. The store must outlive its
// turns.
ConflictProposalTurn::~ConflictProposalTurn() {
  if (store_ != nullptr) store_->give_back_turn(id_);
}

std::expected<ConflictProposalTurn, AiError> ConflictSessionStore::take_turn(std::string_view id, ConflictTurnUse use) {
  std::unique_lock lock(turns_mutex_);
  // The entry stays while this call waits, as it counts among the waiters.
  Turn& turn = turns_.try_emplace(std::string(id)).first->second;
  ++turn.waiting;
  // Ends when the turn is free or a regeneration holds it; the check of `held` below tells the two
  // apart. The reference stays valid meanwhile: map nodes do not move, and a non-zero `waiting`
  // keeps the entry from being erased.
  turns_changed_.wait(lock, [&turn] { return !turn.held || turn.regeneration; });
  --turn.waiting;
  if (turn.held) return fail(error_code::conflict_regeneration_in_progress);
  turn.held = true;
  turn.regeneration = use == ConflictTurnUse::regeneration;
  return ConflictProposalTurn(*this, std::string(id));
}

void ConflictSessionStore::give_back_turn(const std::string& id) {
  {
    const std::lock_guard lock(turns_mutex_);
    const auto found = turns_.find(id);
    if (found == turns_.end()) return;
    found->second.held = false;
    found->second.regeneration = false;
    // With one apply waiting behind another, `waiting` is 1 here and the entry stays for the
    // waiter; at 0 nobody refers to it any more.
    if (found->second.waiting == 0) turns_.erase(found);
  }
  // One condition variable serves all proposals, so waking a single waiter could pick one for
  // another id and leave the right one asleep.
  turns_changed_.notify_all();
}

std::expected<ConflictSession, AiError> ConflictSessionStore::get(std::string_view id) const {
  std::lock_guard lock(mutex_);
  // Declared after the lock, so it is destroyed first and sets `broken_` while the mutex is still
  // held.
  const BreakOnUnwind guard(broken_);
  const auto session = live(id);
  if (!session) return std::unexpected(session.error());
  return **session;
}

std::expected<void, AiError> ConflictSessionStore::insert(std::string id, ConflictSession session) {
  std::lock_guard lock(mutex_);
  const BreakOnUnwind guard(broken_);
  if (broken_) return std::unexpected(ai_error(error_code::conflict_session_unavailable));
  std::erase_if(sessions_, [this](const auto& entry) { return expired(entry.second); });
  sessions_.insert_or_assign(std::move(id), std::move(session));
  return {};
}

std::expected<void, AiError> ConflictSessionStore::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  const BreakOnUnwind guard(broken_);
  if (broken_) return std::unexpected(ai_error(error_code::conflict_session_unavailable));
  if (const auto found = sessions_.find(id); found != sessions_.end()) sessions_.erase(found);
  return {};
}

}  // namespace pelmor::ai
