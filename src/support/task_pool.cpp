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
  std::vector<std::thread> threads;

  void work() {
    for (;;) {
      std::shared_ptr<TaskState> task;
      {
        std::unique_lock lock(mutex);
        work_available.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping) return;
        task = std::move(queue.front());
        queue.pop_front();
        running.push_back(task);
      }
      task->body(task->stop.get_token());
      {
        const std::lock_guard lock(mutex);
        std::erase(running, task);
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

TaskPool::TaskPool(unsigned threads) : shared_(std::make_unique<TaskPoolShared>()) {
  const unsigned count = std::max(threads, 1U);
  shared_->threads.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    shared_->threads.emplace_back([shared = shared_.get()] { shared->work(); });
  }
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
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(state);
  }
  shared_->work_available.notify_one();
  return TaskHandle(std::move(state));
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
