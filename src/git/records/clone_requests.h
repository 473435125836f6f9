#pragma once
// The records that bring a repository onto the machine: the arguments of clone_repo and
// local_copy_repo, read from `request` in object or array form and never written, and the options
// that fill in the clone window, which travel from the command line, from another instance and from
// any page (the argument `options` of open_clone_window) and are read and written. None checks its
// texts: the commands trim, check and resolve the paths, the URL and the branch.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "support/record_description.h"

namespace pelmor::git {

// A clone from a URL or a path (clone_repo).
struct CloneRequest {
  std::string repo_url;               // as `git clone` accepts it
  std::string destination;            // the folder to clone into
  std::optional<std::string> branch;  // empty: the remote's default branch
};

// What a local copy takes along.
enum class LocalCopyMode {
  complete_repository,  // a complete clone, history and submodules included
  files_only,           // the working files only, without the Git metadata
};

// What a local copy does with what the destination holds already.
enum class LocalCopyDestinationMode {
  delete_existing,  // the copy replaces it
  drop_on_top,      // the copy is put on top of it
};

// A copy of a local repository into a destination folder (local_copy_repo).
struct LocalCopyRequest {
  std::string source;
  std::string destination;
  LocalCopyMode copy_mode = LocalCopyMode::complete_repository;
  LocalCopyDestinationMode destination_mode = LocalCopyDestinationMode::drop_on_top;
  std::optional<std::string> branch;  // empty: the source's current state
};

// The clone window filled in for a clone; every text may be absent.
struct CloneStartupOptions {
  std::optional<std::string> repo_url;  // as typed; may be a URL
  std::optional<std::string> destination;
  std::optional<std::string> branch;
  bool start_clone = false;  // the clone starts at once
};

// The clone window filled in for a local copy.
struct LocalCopyStartupOptions {
  std::optional<std::string> source;
  std::optional<std::string> destination;
  std::optional<LocalCopyMode> copy_mode;
  LocalCopyDestinationMode destination_mode = LocalCopyDestinationMode::drop_on_top;
  std::optional<std::string> branch;
  bool start_copy = false;  // the copy starts at once
};

// The clone window's options for one of its two operations, as
// {"operationMode":"clone"|"copy","options":{...}}.
struct CloneWindowStartupOptions {
  std::variant<CloneStartupOptions, LocalCopyStartupOptions> options;
};

constexpr auto json_description(std::type_identity<CloneRequest>) {
  using R = CloneRequest;
  using support::field;
  return support::record<R>(
      "CloneRequest", field("repoUrl", &R::repo_url), field("destination", &R::destination),
      field("branch", &R::branch, {.read = support::ReadRule::optional, .may_leave_off_array = true}));
}

constexpr auto json_description(std::type_identity<LocalCopyMode>) {
  using enum LocalCopyMode;
  return support::enumeration<LocalCopyMode>({{complete_repository, "completeRepository"}, {files_only, "filesOnly"}});
}

constexpr auto json_description(std::type_identity<LocalCopyDestinationMode>) {
  using enum LocalCopyDestinationMode;
  return support::enumeration<LocalCopyDestinationMode>(
      {{delete_existing, "deleteExisting"}, {drop_on_top, "dropOnTop"}});
}

constexpr auto json_description(std::type_identity<LocalCopyRequest>) {
  using R = LocalCopyRequest;
  using support::field;
  return support::record<R>(
      "LocalCopyRequest", field("source", &R::source), field("destination", &R::destination),
      field("copyMode", &R::copy_mode), field("destinationMode", &R::destination_mode),
      field("branch", &R::branch, {.read = support::ReadRule::optional, .may_leave_off_array = true}));
}

// The texts of the window options: null reads as absent, an absent one is left out, and the array
// form needs its element.
inline constexpr support::FieldRules startup_text{.read = support::ReadRule::optional,
                                                  .write = support::WriteRule::omitted_when_absent};
// The start flag: absent reads as false, the array form may end before it, written only when set.
inline constexpr support::FieldRules startup_flag{
    .read = support::ReadRule::defaulted, .write = support::WriteRule::omitted_when_false, .may_leave_off_array = true};

constexpr auto json_description(std::type_identity<CloneStartupOptions>) {
  using R = CloneStartupOptions;
  using support::field;
  return support::record<R>("CloneStartupOptions", field("repoUrl", &R::repo_url, startup_text),
                            field("destination", &R::destination, startup_text),
                            field("branch", &R::branch, startup_text),
                            field("startClone", &R::start_clone, startup_flag));
}

constexpr auto json_description(std::type_identity<LocalCopyStartupOptions>) {
  using R = LocalCopyStartupOptions;
  using support::field;
  return support::record<R>("LocalCopyStartupOptions", field("source", &R::source, startup_text),
                            field("destination", &R::destination, startup_text),
                            field("copyMode", &R::copy_mode, startup_text),
                            field("destinationMode", &R::destination_mode), field("branch", &R::branch, startup_text),
                            field("startCopy", &R::start_copy, startup_flag));
}

constexpr auto json_description(std::type_identity<CloneWindowStartupOptions>) {
  using R = CloneWindowStartupOptions;
  return support::tagged_content<R>("CloneWindowStartupOptions", "operationMode", "options", &R::options,
                                    support::form<CloneStartupOptions>("clone"),
                                    support::form<LocalCopyStartupOptions>("copy"));
}

}  // namespace pelmor::git

// Read and written once, in clone_requests.cpp, for the commands, the command line and the
// messages between instances.
namespace pelmor::support {
extern template Decoded<git::CloneRequest> read_json(const nlohmann::json&);
extern template Decoded<git::LocalCopyRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CloneWindowStartupOptions> read_json(const nlohmann::json&);
extern template std::string write_json(const git::CloneWindowStartupOptions&);
extern template std::string write_json(const std::optional<git::CloneWindowStartupOptions>&);
}  // namespace pelmor::support
