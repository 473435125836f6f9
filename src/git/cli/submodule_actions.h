#pragma once
// The user's actions on one submodule of a repository: initialise it, check out the commit the
// repository records for it, re-synchronise its URL, fetch it and fast-forward it to its upstream;
// and the checks they share with the remote update (submodule_remote_update.h). Refusals are
// InvalidInput texts that start with a SUBMODULE_ code, which the page reads; success messages
// other than the two sentences are camelCase outcome words.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/submodule_requests.h"
#include "git/submodule_config.h"

namespace pelmor::git {

// The repository of a request and the submodule ".gitmodules" configures at its path.
struct SubmoduleTarget {
  std::filesystem::path repository;
  ConfiguredSubmodule submodule;
};

// The request's repository path normalised and its submodule path trimmed, refused when empty,
// holding a NUL, absolute, or with a ".." or ".git" component, and looked up in ".gitmodules"
// byte for byte. A gitlink ".gitmodules" does not name cannot be acted on.
std::expected<SubmoduleTarget, GitError> validate_submodule_action(const SubmoduleActionRequest& request);

// The submodule's folder, refused with SUBMODULE_UNINITIALISED when it holds no ".git".
std::expected<std::filesystem::path, GitError> ensure_submodule_initialised(const std::filesystem::path& repository,
                                                                            const ConfiguredSubmodule& submodule);

// Refuses with SUBMODULE_DIRTY a submodule whose status lists anything, untracked files included;
// with `recursive`, also one whose nested submodules do.
std::expected<void, GitError> reject_dirty_submodule(const std::filesystem::path& repository, std::string_view path,
                                                     bool recursive);

// InvalidInput "<code>: <sentence>".
GitError submodule_input_error(std::string_view code, std::string_view sentence);

std::expected<OperationResult, GitError> submodule_init(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_update(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_sync(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_fetch(const SubmoduleActionRequest& request);
std::expected<OperationResult, GitError> submodule_pull(const SubmoduleActionRequest& request);

// Appends a non-blank `more` to `collected`, after a line break when `collected` holds something.
void append_output(std::string& collected, std::string_view more);

// The reply of a submodule action: URLs in git's output keep no credentials.
OperationResult submodule_result(std::string message, std::string_view output, const std::filesystem::path& repository);

}  // namespace pelmor::git
