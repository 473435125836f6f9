/*
 * Keeps one process-wide record behind a mutex: menu choices waiting to be taken in order, the
 * menus recorded so far, and a resource count. Each function locks for its whole body.
 */
#include "window/scripted_menus.h"

#include <deque>
#include <mutex>

namespace pelmor::window {
namespace {

struct Script {
  std::mutex lock;
  std::deque<nlohmann::json> choices;
  // Starts as an array, so reading it before any menu is recorded gives [] and not null.
  nlohmann::json recorded = nlohmann::json::array();
  std::size_t live = 0;
};

Script& script() {
  static Script instance;
  return instance;
}

}  // namespace

void queue_scripted_menu_choices(const nlohmann::json& choices) {
  std::scoped_lock hold(script().lock);
  for (const auto& choice : choices) script().choices.push_back(choice);
}

std::optional<nlohmann::json> take_scripted_menu_choice() {
  std::scoped_lock hold(script().lock);
  if (script().choices.empty()) return std::nullopt;
  auto choice = std::move(script().choices.front());
  script().choices.pop_front();
  return choice;
}

void record_scripted_menu(nlohmann::json entries) {
  std::scoped_lock hold(script().lock);
  script().recorded.push_back(std::move(entries));
}

nlohmann::json recorded_scripted_menus() {
  std::scoped_lock hold(script().lock);
  return script().recorded;
}

void note_live_menu_resources(std::size_t count) {
  std::scoped_lock hold(script().lock);
  // Replaces the former count; nothing is added up.
  script().live = count;
}

std::size_t live_menu_resources() {
  std::scoped_lock hold(script().lock);
  return script().live;
}

// Leaves the live count as last reported, since it is neither a choice nor a recording.
void clear_scripted_menus() {
  std::scoped_lock hold(script().lock);
  script().choices.clear();
  script().recorded = nlohmann::json::array();
}

}  // namespace pelmor::window
