/*
 * Keeps one process-wide queue of JSON answers behind a mutex, filled at the back and emptied from
 * the front.
 */
#include "window/scripted_dialogs.h"

#include <deque>
#include <mutex>

namespace pelmor::window {
namespace {

struct Queue {
  std::mutex lock;
  std::deque<nlohmann::json> answers;
};

// Built on first use, which C++ makes happen once even when threads race.
Queue& queue() {
  static Queue instance;
  return instance;
}

}  // namespace

void queue_scripted_dialog_answers(const nlohmann::json& answers) {
  std::scoped_lock hold(queue().lock);
  for (const auto& answer : answers) queue().answers.push_back(answer);
}

std::optional<nlohmann::json> take_scripted_dialog_answer() {
  std::scoped_lock hold(queue().lock);
  if (queue().answers.empty()) return std::nullopt;
  // Moved out first, because pop_front destroys the slot.
  auto answer = std::move(queue().answers.front());
  queue().answers.pop_front();
  return answer;
}

void clear_scripted_dialog_answers() {
  std::scoped_lock hold(queue().lock);
  queue().answers.clear();
}

}  // namespace pelmor::window
