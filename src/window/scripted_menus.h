#pragma once
// Test builds only: choices queued by an end-to-end test for the native context menus, which
// WebDriver cannot reach. While choices are queued, each popup takes the next one instead of showing
// a menu, and every popup's entries are recorded. Safe to use from any thread.

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

namespace pelmor::window {

// Appends choices in order: the label of the entry to choose, or null to dismiss the menu.
void queue_scripted_menu_choices(const nlohmann::json& choices);

// The next queued choice, removed from the queue; nothing when the queue is empty.
std::optional<nlohmann::json> take_scripted_menu_choice();

// Records a popup's entries: a list of {text, enabled}, a separator as null.
void record_scripted_menu(nlohmann::json entries);

// The menus recorded since the last clear, oldest first.
nlohmann::json recorded_scripted_menus();

// The live menu resources of the shell, which the menu plug-in reports after every change.
void note_live_menu_resources(std::size_t count);
std::size_t live_menu_resources();

// Drops the queued choices and the recorded menus.
void clear_scripted_menus();

}  // namespace pelmor::window
