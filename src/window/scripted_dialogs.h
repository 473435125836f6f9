#pragma once
// Test builds only: answers queued by an end-to-end test for the native dialogs, which WebDriver
// cannot reach. While answers are queued, each dialog call takes the next one instead of showing a
// window. Safe to use from any thread.

#include <optional>

#include <nlohmann/json.hpp>

namespace pelmor::window {

// Appends answers in order: for a message dialog the reply label of the button pressed, or null
// for a dismissed dialog; for a file dialog null (cancelled), a path or a list of paths.
void queue_scripted_dialog_answers(const nlohmann::json& answers);

// The next queued answer, removed from the queue; nothing when the queue is empty.
std::optional<nlohmann::json> take_scripted_dialog_answer();

// Drops every queued answer.
void clear_scripted_dialog_answers();

}  // namespace pelmor::window
