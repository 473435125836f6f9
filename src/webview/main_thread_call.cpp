#include "webview/main_thread_call.h"

#include <glib.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "support/task_pool.h"

namespace pelmor::webview {

namespace {

constexpr std::chrono::milliseconds main_loop_check{50};

// A running main loop holds the default context; a worker that can take it knows that nothing is
// going to run what it posted.
bool main_loop_running() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return true;
  g_main_context_release(context);
  return false;
}

// The work handed over. A worker that stopped waiting marks it abandoned under the lock.
struct Handover {
  std::mutex mutex;
  bool abandoned = false;
  std::promise<MainThreadOutcome> outcome;
};

}  // namespace

MainThreadOutcome call_on_main_thread(std::function<MainThreadOutcome()> work) {
  auto handover = std::make_shared<Handover>();
  auto outcome = handover->outcome.get_future();
  support::run_on_main_thread([handover, work = std::move(work)] {
    std::lock_guard lock(handover->mutex);
    if (!handover->abandoned) handover->outcome.set_value(work());
  });
  while (outcome.wait_for(main_loop_check) != std::future_status::ready) {
    if (main_loop_running()) continue;
    std::lock_guard lock(handover->mutex);
    // The work may have run between the wait and the lock.
    if (outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
    handover->abandoned = true;
    return std::unexpected(std::string("channel closed"));
  }
  return outcome.get();
}

}  // namespace pelmor::webview
