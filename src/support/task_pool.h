#pragma once
// Worker threads for work that must not block the main thread (asynchronous commands, Git runs),
// each task cancellable through its std::stop_token, and the way back to the main thread.

#include <functional>
#include <memory>
#include <stop_token>

#include "thread_role.h"

namespace pelmor::support {

struct TaskState;
struct TaskPoolShared;

// A submitted task, as its submitter sees it. Copies refer to the same task.
class TaskHandle {
 public:
  TaskHandle() = default;  // refers to no task: request_stop and wait do nothing

  // Triggers the task's stop token; the task decides when to return.
  void request_stop();
  // Blocks until the task has returned, or until the pool dropped it without starting it.
  void wait();

 private:
  friend class TaskPool;
  explicit TaskHandle(std::shared_ptr<TaskState> state);
  std::shared_ptr<TaskState> state_;
};

// When a pool starts its threads: all at once, or one whenever a task finds no idle thread, up to
// the limit (a pool for waits on the network, whose tasks mostly sleep). Started threads stay.
enum class ThreadStart { at_once, on_demand };

// Up to a fixed number of threads running submitted tasks in submission order.
class TaskPool {
 public:
  // At least one thread: started at once, or by the first task. Its threads carry `role`.
  explicit TaskPool(unsigned threads, ThreadStart start = ThreadStart::at_once, ThreadRole role = ThreadRole::other);
  // Stops every running task through its token and joins the threads. Tasks not yet started are
  // dropped: they never run, and waiting for them returns.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  TaskHandle submit(std::function<void(std::stop_token)> task);

  // The threads started so far.
  unsigned started_threads() const;

 private:
  std::unique_ptr<TaskPoolShared> shared_;
};

// Runs `callback` later on the thread that runs GLib's default main context (the GTK main thread),
// also when called from that thread or while no main loop runs yet. Callbacks posted from one
// thread run in the order posted.
void run_on_main_thread(std::function<void()> callback);

}  // namespace pelmor::support
