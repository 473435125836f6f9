#pragma once
// The settings that say how git reaches a remote and which programs it starts to do so: the ssh
// command, the programs run on the remote's side, the transports allowed, credential helpers and
// the password prompt, proxies, and the rewriting of remote addresses. A fetch the program starts
// by itself (the automatic fetch) is a read: it takes these from the user's and the system's
// configuration only, so it does not run where the repository's own configuration sets one.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_arguments.h"
#include "git/git_error.h"

namespace pelmor::git {

// The start of the refusal of a read that talks to a remote in a repository that sets one of them,
// followed by the key and a line break: the page recognises it.
inline constexpr std::string_view remote_read_refused_code = "PELMOR_AUTOMATIC_FETCH_SKIPPED:";

// The first of the entries of `git config -z --show-scope --includes --get-regexp` over the
// transport keys (scope NUL key, then LF value, NUL) that the repository's own configuration (its
// config, config.worktree and what they include) sets: its key as git lists it, or nothing.
std::optional<std::string> repository_transport_key_in_listing(std::string_view listing);

// The same for the configuration git reads in `folder`, asked of git; git's error when it cannot
// read it.
std::expected<std::optional<std::string>, GitError> repository_transport_key(const std::filesystem::path& folder);

// The refusal of a read that talks to a remote where `key` is the repository's.
GitError remote_read_refusal(std::string_view key);

// Put before the arguments of a read that talks to a remote: it goes into no submodule (whose own
// configuration nobody looked at) and starts no maintenance afterwards.
inline const GitArgumentList remote_read_overrides = {
    "-c", "fetch.recurseSubmodules=false", "-c", "submodule.recurse=false",
    "-c", "maintenance.auto=false",        "-c", "gc.auto=0"};

}  // namespace pelmor::git
