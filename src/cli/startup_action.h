#pragma once
// The start-up request of the command line, as the main window's page takes it. It carries the
// clone window's options (git/records/clone_requests.h) for a clone or a local copy. Only ever
// written.

#include <optional>
#include <string>
#include <type_traits>

#include "git/records/clone_requests.h"
#include "support/record_description.h"

namespace pelmor::cli {

using git::CloneStartupOptions;
using git::CloneWindowStartupOptions;
using git::LocalCopyDestinationMode;
using git::LocalCopyMode;
using git::LocalCopyStartupOptions;

// What the main window does with the start-up request.
enum class ContextAction { open_repo, clone_repo, local_copy_repo, initialise_repo };

// The window choice made on the command line; only reuse_window changes what start-up does.
enum class WindowRouting { new_window, reuse_window };

struct ShellStartupAction {
  ContextAction action = ContextAction::open_repo;
  // open and initialise: the repository folder; clone and copy: the destination folder, or the
  // current folder when none was given.
  std::string path;
  std::optional<WindowRouting> routing;
  std::optional<CloneWindowStartupOptions> window_options;  // only for clone and copy
};

constexpr auto json_description(std::type_identity<ContextAction>) {
  using enum ContextAction;
  return support::enumeration<ContextAction>({{open_repo, "openRepo"},
                                              {clone_repo, "cloneRepo"},
                                              {local_copy_repo, "localCopyRepo"},
                                              {initialise_repo, "initialiseRepo"}});
}

constexpr auto json_description(std::type_identity<WindowRouting>) {
  using enum WindowRouting;
  return support::enumeration<WindowRouting>({{new_window, "newWindow"}, {reuse_window, "reuseWindow"}});
}

constexpr auto json_description(std::type_identity<ShellStartupAction>) {
  using R = ShellStartupAction;
  using support::field;
  constexpr support::FieldRules omitted{.read = support::ReadRule::optional,
                                        .write = support::WriteRule::omitted_when_absent,
                                        .may_leave_off_array = true};
  return support::record<R>("ShellStartupAction", field("action", &R::action), field("path", &R::path),
                            field("routing", &R::routing, omitted),
                            field("windowOptions", &R::window_options, omitted));
}

// Why this process runs without the other instances although it has a configuration folder: the
// folder and the system's reason, for the main window to tell the user.
struct CoordinationNotice {
  std::string folder;
  std::string reason;
};

constexpr auto json_description(std::type_identity<CoordinationNotice>) {
  using R = CoordinationNotice;
  using support::field;
  return support::record<R>("CoordinationNotice", field("folder", &R::folder), field("reason", &R::reason));
}

}  // namespace pelmor::cli

namespace pelmor::support {
extern template std::string write_json(const std::optional<cli::CoordinationNotice>&);
extern template std::string write_json(const cli::ShellStartupAction&);
extern template std::string write_json(const std::optional<cli::ShellStartupAction>&);
}  // namespace pelmor::support
