#include "task_pool.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pelmor::support {

struct TaskState {
  std::function<void(std::stop_token)> body;
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable finished_changed;
  bool finished = false;

  void finish() {
    // The body's captures go before waiters are told, so nothing of the task outlives wait().
    body = nullptr;
    {
      const std::lock_guard lock(mutex);
      finished = true;
    }
    finished_changed.notify_all();
  }
};

struct TaskPoolShared {
  std::mutex mutex;
  std::condition_variable work_available;
  std::deque<std::shared_ptr<TaskState>> queue;
  std::vector<std::shared_ptr<TaskState>> running;
  bool stopping = false;
  unsigned max_threads = 1;
  ThreadRole role = ThreadRole::other;
  unsigned idle = 0;  // threads started and not running a task
  std::vector<std::thread> threads;

  // Called with the lock held. The thread counts as idle from here, so that tasks submitted before
  // it first waits do not start more threads than they need.
  void start_thread() {
    ++idle;
    threads.emplace_back([this] { work(); });
  }

  void work() {
    set_current_thread_role(role);
    for (;;) {
      std::shared_ptr<TaskState> task;
      {
        std::unique_lock lock(mutex);
        work_available.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        --idle;
        task = std::move(queue.front());
        queue.pop_front();
        running.push_back(task);
      }
      task->body(task->stop.get_token());
      {
        const std::lock_guard lock(mutex);
        std::erase(running, task);
        ++idle;  // before its submitter hears that it ended
      }
      task->finish();
    }
  }
};

TaskHandle::TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

void TaskHandle::request_stop() {
  if (state_) state_->stop.request_stop();
}

void TaskHandle::wait() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->finished_changed.wait(lock, [this] { return state_->finished; });
}

TaskPool::TaskPool(unsigned threads, ThreadStart start, ThreadRole role) : shared_(std::make_unique<TaskPoolShared>()) {
  shared_->max_threads = std::max(threads, 1U);
  shared_->role = role;
  if (start == ThreadStart::on_demand) return;
  const std::lock_guard lock(shared_->mutex);
  shared_->threads.reserve(shared_->max_threads);
  for (unsigned i = 0; i < shared_->max_threads; ++i) shared_->start_thread();
}

TaskPool::~TaskPool() {
  std::deque<std::shared_ptr<TaskState>> dropped;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    for (const auto& task : shared_->running) task->stop.request_stop();
    dropped.swap(shared_->queue);
  }
  shared_->work_available.notify_all();
  for (const auto& task : dropped) {
    task->stop.request_stop();
    task->finish();
  }
  for (auto& thread : shared_->threads) thread.join();
}

TaskHandle TaskPool::submit(std::function<void(std::stop_token)> task) {
  auto state = std::make_shared<TaskState>();
  state->body = std::move(task);
  bool dropped = false;
  {
    const std::lock_guard lock(shared_->mutex);
    dropped = shared_->stopping;
    if (!dropped) {
      shared_->queue.push_back(state);
      // Every queued task beyond the idle threads would wait for a busy one to end.
      if (shared_->queue.size() > shared_->idle && shared_->threads.size() < shared_->max_threads) {
        shared_->start_thread();
      }
    }
  }
  if (dropped) {
    // Submitted from a task while the pool shuts down: dropped as the queued ones are.
    state->stop.request_stop();
    state->finish();
    return TaskHandle(std::move(state));
  }
  shared_->work_available.notify_one();
  return TaskHandle(std::move(state));
}

unsigned TaskPool::started_threads() const {
  const std::lock_guard lock(shared_->mutex);
  return static_cast<unsigned>(shared_->threads.size());
}

void run_on_main_thread(std::function<void()> callback) {
  // Always through a source rather than g_main_context_invoke: that one runs the callback at once
  // on the calling thread whenever that thread can acquire the default context, which a worker can
  // whenever the main loop is not running at that moment.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(callback)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace pelmor::support
