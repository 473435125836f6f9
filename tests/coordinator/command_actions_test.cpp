/*
 * Runs coordinator commands through act_on_command against a host made of callbacks, and compares
 * both the answer and the actions taken. RecordingHost supplies the callbacks and notes each
 * action as a line of text, so one comparison covers which actions ran, with what data and in what
 * order. A second test leaves nearly all callbacks unset to show what happens without them.
 */
#include "coordinator/command_actions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pelmor::coordinator {
namespace {

// An application with the windows a case names; it writes down everything done to it, in order.
struct RecordingHost {
  // The transparent comparator lets has_window look up a string_view without building a string.
  std::set<std::string, std::less<>> windows;
  bool local_copy = true;
  std::vector<std::string> done;

  // The callbacks capture this, so the recording object must outlive the host and stay where it
  // is.
  InstanceHost host() {
    return {
        .emit =
            [this](std::string_view event, const nlohmann::ordered_json& payload) {
              done.push_back("emit " + std::string(event) + " " + payload.dump());
            },
        .has_window = [this](std::string_view label) { return windows.contains(label); },
        .show_and_focus = [this](std::string_view label) { done.push_back("focus " + std::string(label)); },
        .local_copy_enabled = [this] { return local_copy; },
        .store_clone_options =
            [this](git::CloneWindowStartupOptions options) { done.push_back("store " + support::write_json(options)); },
        .reload_settings =
            [this](const std::function<void()>& then) {
              // Noted before the continuation runs, so whatever the continuation emits comes after
              // "reload" in done.
              done.push_back("reload");
              then();
            },
    };
  }
};

const git::CloneWindowStartupOptions clone_options{git::CloneStartupOptions{.repo_url = "https://h/r.git"}};
const git::CloneWindowStartupOptions copy_options{git::LocalCopyStartupOptions{.source = "/s"}};

TEST(CommandActions, EachCommandDoesWhatItSaysAndAnswersWithItsStatus) {
  struct Case {
    std::string name;
    CoordinatorCommand command;
    std::set<std::string, std::less<>> windows;
    bool local_copy;
    std::string outcome;
    std::vector<std::string> done;
  };
  const std::string stored_clone = "store " + support::write_json(clone_options);
  // The first clone case runs with local copy off and still succeeds, as the switch concerns
  // copies only. Refused commands expect an empty list: options must not be stored, nor a window
  // focused, before the refusal.
  const std::vector<Case> cases = {
      {"open", {OpenRepo{"/r a"}}, {}, true, "200 /r a", {R"(emit instance-open-repo "/r a")"}},
      {"initialise", {InitialiseRepo{"/i"}}, {}, true, "200 /i", {R"(emit instance-initialise-repo "/i")"}},
      {"clone into the open clone window",
       {OpenCloneWindow{clone_options}},
       {"main", "clone-repository"},
       false,
       "200 focused",
       {stored_clone, "emit clone-window-options-updated null", "focus clone-repository"}},
      {"clone without a clone window",
       {OpenCloneWindow{clone_options}},
       {"main"},
       true,
       "500 clone window not found",
       {}},
      // The local-copy switch is looked at first.
      {"copy while local copy is off, no window",
       {OpenCloneWindow{copy_options}},
       {"main"},
       false,
       "500 localCopy.featureDisabled",
       {}},
      {"copy while local copy is off",
       {OpenCloneWindow{copy_options}},
       {"clone-repository"},
       false,
       "500 localCopy.featureDisabled",
       {}},
      {"copy while local copy is on, no window",
       {OpenCloneWindow{copy_options}},
       {"main"},
       true,
       "500 clone window not found",
       {}},
      {"focus an open window", {FocusWindow{"settings"}}, {"settings"}, true, "200 focused", {"focus settings"}},
      {"focus a window that is not open", {FocusWindow{"settings"}}, {"main"}, true, "500 window not found", {}},
      {"settings changed", {SettingsUpdated{}}, {}, true, "200 ok", {"reload", "emit instance-settings-updated null"}},
      {"ping", {Ping{}}, {}, true, "200 pong", {}},
  };
  for (const auto& c : cases) {
    // A new recording for each case keeps actions of earlier cases out of the comparison.
    RecordingHost recording{.windows = c.windows, .local_copy = c.local_copy};
    const auto outcome = act_on_command(c.command, recording.host());
    // Status and message are joined for one comparison: 200 with "/r a" gives "200 /r a".
    EXPECT_EQ(std::to_string(outcome.status) + " " + outcome.message, c.outcome) << c.name;
    EXPECT_EQ(recording.done, c.done) << c.name;
  }
}

TEST(CommandActions, AnApplicationWithoutSettingsOrSlotRefusesCopiesAndDropsOptions) {
  // Only has_window is set, and it reports each window as open. The refusal of the copy below
  // therefore comes from the unset local_copy_enabled, which counts as off, and not from a missing
  // window.
  InstanceHost bare{.has_window = [](std::string_view) { return true; }};
  EXPECT_EQ(act_on_command({OpenCloneWindow{copy_options}}, bare).message, "localCopy.featureDisabled");
  // Succeeds although there is no store_clone_options to take the options; they are simply lost.
  EXPECT_EQ(act_on_command({OpenCloneWindow{clone_options}}, bare).status, 200);
  EXPECT_EQ(act_on_command({SettingsUpdated{}}, bare).status, 200);
}

}  // namespace
}  // namespace pelmor::coordinator
