#pragma once
// One commit search, shared by the registry, the search thread and the stream. The thread keeps its
// own handle, so a session the registry has dropped (replaced, cancelled, its window closed) lives
// until its thread ends.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "search_control.h"
#include "support/process_runner.h"

namespace pelmor::git::commit_search {

struct SearchSession {
  SearchSession(SearchControlSender sender, std::string id) : control(std::move(sender)), session_id(std::move(id)) {}

  SearchControlSender control;
  std::string session_id;  // the page's name for the search; never empty
  // The search's git while it runs. The flag is tested and the child stored under this lock, and
  // cancel() takes it after setting the flag: a cancel racing with the start either keeps git from
  // starting or finds it and kills it. Held only for such short steps.
  std::mutex child_mutex;
  std::shared_ptr<support::PacedProcess> child;  // under child_mutex
  std::atomic<bool> cancelled = false;           // set once, never cleared
  std::atomic<bool> paused = false;              // set by the stream as it pauses, cleared by a continue

  // Sets the flag, wakes a paused stream and kills git; does not wait for git, which the stream
  // reaps. Safe from any thread.
  void cancel();
};

}  // namespace pelmor::git::commit_search
