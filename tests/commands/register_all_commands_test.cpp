/*
 * Checks that the command table and the bodies bound by register_all_commands agree in both
 * directions: a table entry needs a body of its mode, and a bound name outside the table needs the
 * test_ prefix and a build with PELMOR_TEST_HOOKS. These tests build their own EveryCommand, so a
 * binding that fails ends the process before an expectation runs. The state parameters of the
 * table are compared with what register_shared_state puts into a ManagedState. The death test then
 * hands bind_command and the registry small bodies that do not fit and matches the message the
 * process ends with.
 */
#include "commands/register_all_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/startup_slots.h"
#include "commands/app_state.h"
#include "commands/shared_state.h"
#include "fake_app.h"
#include "git/clone_state.h"
#include "git/commit_search/commit_search_manager.h"
#include "git/gpg_key_listing_manager.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_table.h"
#include "settings/settings_enumerations.h"
#include "support/task_pool.h"
#include "watcher/fs_watcher_state.h"

namespace pelmor::commands {
namespace {

#ifdef PELMOR_TEST_HOOKS
// Turns the macro into a plain value, so that both builds compile the same expectation below.
constexpr bool test_build = true;
#else
constexpr bool test_build = false;
#endif

// A registry holding every body, bound as main.cpp binds them. Binding checks each body's
// parameters, kind and type, against its table entry, and the registry refuses a second body for a
// name; either ends the process, so a registry that stands has every bound body typed as the table
// says and no name bound twice.
struct EveryCommand {
  EveryCommand() { register_all_commands(registry); }

  // The registry is built from the three members before it, so it must stay last; it is also
  // destroyed first, while they still exist.
  test::FakeApp app;
  ManagedState state;
  support::TaskPool pool{1};
  CommandRegistry registry{app, state, pool};
};

TEST(RegisterAllCommands, EveryEntryOfTheTableHasABodyOfItsMode) {
  EveryCommand every;
  for (const CommandSpec& entry : command_table()) {
    const Command* command = every.registry.find(entry.name);
    // An assertion, not an expectation, because the pointer is dereferenced next.
    ASSERT_NE(command, nullptr) << entry.name << " has no body";
    EXPECT_EQ(command->name, entry.name);
    EXPECT_EQ(command->mode, entry.mode) << entry.name;
  }
}

TEST(RegisterAllCommands, BindsNothingBeyondTheTableButTheTestBuildsCommands) {
  EveryCommand every;
  for (std::string_view name : every.registry.names()) {
    if (find_command_spec(name) != nullptr) continue;
    // Without the test hooks test_build is false, so a name missing from the table fails here
    // whatever its prefix.
    EXPECT_TRUE(test_build && name.starts_with("test_")) << name << " is bound but not in the table";
  }
}

// Reset and the two conflict sides run in order with their window's other synchronous calls; the
// other commands of the history may overlap them.
TEST(RegisterAllCommands, TheHistoryCommandsRunWhereTheirWorkWaits) {
  EveryCommand every;
  // The names and modes are written out instead of taken from the table: were a mode changed in
  // both the table and the body, the first test would still pass and this one would fail.
  const std::vector<std::string> synchronous = {"reset", "conflict_accept_ours", "conflict_accept_theirs"};
  const std::vector<std::string> asynchronous = {
      "merge_branch",      "merge_abort",          "rebase_start",      "rebase_continue",     "rebase_abort",
      "cherry_pick_start", "cherry_pick_continue", "cherry_pick_abort", "revert_commit_start", "revert_continue",
      "revert_abort",      "open_merge_tool",      "get_commit_history"};
  for (const auto& [names, mode] :
       {std::pair{synchronous, CommandMode::synchronous}, std::pair{asynchronous, CommandMode::asynchronous}}) {
    for (const auto& name : names) {
      const Command* bound = every.registry.find(name);
      ASSERT_NE(bound, nullptr) << name;
      EXPECT_EQ(bound->mode, mode) << name;
    }
  }
}

// Collects the managed_name of each T the state holds, with one find per type through a fold over
// the comma operator. The casts to void give both branches of the conditional one type. A type
// that is not registered is left out silently, so it is the caller's lookup that reports it.
template <typename... T>
std::set<std::string_view> names_of_managed(const ManagedState& state) {
  std::set<std::string_view> names;
  ((state.find<T>() != nullptr ? void(names.insert(T::managed_name)) : void()), ...);
  return names;
}

// A state the table names must be one the program registers at start-up: a body taking it would
// otherwise fail every call.
TEST(RegisterAllCommands, EveryStateTheTableNamesIsRegisteredAtStartUp) {
  ManagedState state;
  register_shared_state(state, std::nullopt);
  // A state newly named in the table must be added to this list too; otherwise the test fails even
  // when start-up registers it.
  const auto managed = names_of_managed<AppState, git::CloneCancelFlag, git::CommitSearchManager,
                                        git::GpgKeyListingManager, git::LocalCopyOperation, watcher::FsWatcherState,
                                        cli::StartupState, cli::PendingCloneWindowOptions>(state);
  for (const CommandSpec& entry : command_table()) {
    for (const ParameterSpec& parameter : entry.parameters) {
      if (parameter.kind != ParameterKind::state) continue;
      EXPECT_TRUE(managed.contains(parameter.type)) << entry.name << " takes " << parameter.type;
    }
  }
}

// Bodies whose parameters differ from their entries in one way each.
using Reply = std::expected<std::nullptr_t, std::string>;
// Fits the table's entry for get_repo_status, so it serves the cases where only the name is at
// fault: unknown, or already bound.
Reply takes_repo(git::RepoRequest, AppHandle&) { return nullptr; }
Reply takes_file(git::FileRequest, AppHandle&) { return nullptr; }
// The parameters of takes_repo swapped, which shows that their order counts and not just their
// set.
Reply takes_repo_after_app(AppHandle&, git::RepoRequest) { return nullptr; }
Reply takes_repo_only(git::RepoRequest) { return nullptr; }
Reply takes_clone_flag(Managed<git::CloneCancelFlag>) { return nullptr; }
Reply takes_flag(bool) { return nullptr; }
Reply takes_backend_mode(settings::BackendMode, Managed<AppState>, AppHandle&) { return nullptr; }
Reply takes_required_text(std::string, Managed<AppState>) { return nullptr; }
// Optional, as the table has profileId, so that the number in place of text is the one difference
// reported.
Reply takes_optional_number(std::optional<std::uint32_t>, Managed<AppState>) { return nullptr; }

// Gives the callback a registry of its own. Called inside a death case, it builds the pool in the
// child process, so the parent starts no worker for it.
void with_registry(const std::function<void(CommandRegistry&)>& then) {
  test::FakeApp app;
  ManagedState state;
  support::TaskPool pool{1};
  CommandRegistry registry{app, state, pool};
  then(registry);
}

// GoogleTest runs suites whose names end in DeathTest before the others, when fewer threads are
// likely to be running.
TEST(RegisterAllCommandsDeathTest, ABodyBoundWronglyEndsTheProcessAtRegistration) {
  const struct {
    std::string what;
    // Kept as a function so that nothing is bound until EXPECT_DEATH calls it in the child
    // process.
    std::function<void()> bind;
    std::string text;
  } cases[] = {
      {"a record of another type", [] { bind_command("get_repo_status", takes_file); },
       "pelmor: command get_repo_status is bound wrongly: request is FileRequest, the table says RepoRequest"},
      {"another managed state", [] { bind_command("get_settings", takes_clone_flag); },
       "pelmor: command get_settings is bound wrongly: state is CloneCancelFlag, the table says AppState"},
      {"another plain value", [] { bind_command("get_repo_display_name", takes_flag); },
       "pelmor: command get_repo_display_name is bound wrongly: repoPath is flag, the table says text"},
      {"another enumeration", [] { bind_command("set_theme_mode", takes_backend_mode); },
       "pelmor: command set_theme_mode is bound wrongly: themeMode is BackendMode, the table says ThemeMode"},
      {"an optional value of another type", [] { bind_command("get_ai_configuration", takes_optional_number); },
       "pelmor: command get_ai_configuration is bound wrongly: profileId is u32, the table says text"},
      {"a required value the table makes optional", [] { bind_command("get_ai_configuration", takes_required_text); },
       "pelmor: command get_ai_configuration is bound wrongly: profileId"},
      {"the parameters in another order", [] { bind_command("get_repo_status", takes_repo_after_app); },
       "pelmor: command get_repo_status is bound wrongly: request"},
      {"a parameter short", [] { bind_command("get_repo_status", takes_repo_only); },
       "pelmor: command get_repo_status is bound wrongly: parameter count"},
      {"a name not in the table", [] { bind_command("get_repo_statuses", takes_repo); },
       "pelmor: command get_repo_statuses is bound wrongly: no such command in the table"},
      {"a second body for a built command",
       [] {
         with_registry([](CommandRegistry& registry) {
           register_all_commands(registry);
           registry.add(bind_command("get_repo_status", takes_repo));
         });
       },
       "pelmor: command get_repo_status is bound twice"},
  };
  // The text is a pattern searched for in the child's error output. The added line end fixes where
  // the message stops: "profileId" followed by a line end does not match "profileId is u32, the
  // table says text".
  for (const auto& c : cases) EXPECT_DEATH(c.bind(), c.text + "\n") << c.what;
}

}  // namespace
}  // namespace pelmor::commands
