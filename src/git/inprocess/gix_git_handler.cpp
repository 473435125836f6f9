/*
 * Answers each repository operation either with a reader in the inprocess namespace or by passing
 * the request to the command-line handler held in command_line_. The operations read here are
 * written out one by one, and several first go through listed_or_handed_on, which picks the reader
 * or git for each request. The rest are generated from git/git_operations.def, whose in-process
 * column selects the wrapper around the forwarded call. The handler's only state is that shared
 * pointer, and the operations are const.
 */
#include "gix_git_handler.h"

#include <utility>

#include "branches.h"
#include "clone.h"
#include "commit_details.h"
#include "commit_history.h"
#include "commit_markers.h"
#include "delegation.h"
#include "diff_tool.h"
#include "read_features.h"
#include "remotes.h"
#include "repository_validation.h"
#include "tags.h"
#include "working_tree_status.h"

namespace pelmor::git {

GixGitHandler::GixGitHandler(std::shared_ptr<const GitOperationHandler> command_line)
    : command_line_(std::move(command_line)) {}

namespace {

// The argument and reply of an operation, read off its declaration.
template <class Member>
struct OperationTypes;
// Matches only a const member function with one parameter. The primary template has no definition,
// so an operation declared in another shape stops the build here.
template <class Reply, class Argument>
struct OperationTypes<Reply (GixGitHandler::*)(Argument) const> {
  using reply = Reply;
  using argument = Argument;
};

// A repository that sets a key the reader does not list is read by git, so that what nobody
// listed reads as git reads it.
template <class Request, class Read, class Hand>
auto listed_or_handed_on(const Request& request, Read read, Hand hand) {
  // Checked again on every request, before any reading. Just one of the two callables runs, and
  // both must return the same type, since the return type is deduced from both.
  if (inprocess::unlisted_feature(request.repo_path)) return hand();
  return read();
}

}  // namespace

// The bodies below rely on the parameter being called request. Taking the member's address needs a
// name that is not overloaded.
#define PELMOR_GIX_OPERATION(name)                                           \
  OperationTypes<decltype(&GixGitHandler::name)>::reply GixGitHandler::name( \
      OperationTypes<decltype(&GixGitHandler::name)>::argument request) const

// Read in process, by this folder's readers.
PELMOR_GIX_OPERATION(validate_repo_path) { return inprocess::validate_repo_path(request, *command_line_); }
PELMOR_GIX_OPERATION(clone_repo) { return inprocess::clone_repo(request, *command_line_); }
// Skips the check for unlisted keys; the reader itself turns to the command line when it finds no
// repository at the path.
PELMOR_GIX_OPERATION(get_configured_diff_tool) { return inprocess::get_configured_diff_tool(request, *command_line_); }
// Git can be reached in two ways: by the check before reading, or by the reader through the
// handler it is given.
PELMOR_GIX_OPERATION(get_repo_status) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_repo_status(request, *command_line_); },
      [&] { return command_line_->get_repo_status(request); });
}
PELMOR_GIX_OPERATION(get_commit_history) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_commit_history(request, *command_line_); },
      [&] { return command_line_->get_commit_history(request); });
}
PELMOR_GIX_OPERATION(get_commit_markers) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_commit_markers(request, *command_line_); },
      [&] { return command_line_->get_commit_markers(request); });
}
PELMOR_GIX_OPERATION(get_commit_details) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_commit_details(request, *command_line_); },
      [&] { return command_line_->get_commit_details(request); });
}
PELMOR_GIX_OPERATION(get_branches) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_branches(request, *command_line_); },
      [&] { return command_line_->get_branches(request); });
}
PELMOR_GIX_OPERATION(get_tags) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_tags(request, *command_line_); },
      [&] { return command_line_->get_tags(request); });
}
PELMOR_GIX_OPERATION(get_remotes) {
  return listed_or_handed_on(
      request, [&] { return inprocess::get_remotes(request, *command_line_); },
      [&] { return command_line_->get_remotes(request); });
}

#undef PELMOR_GIX_OPERATION

// Every other operation handed to the command line in the way its in-process column names, one of
// the ways of delegation.h.
#define PELMOR_GIX_HANDED_ON(kind, name, Argument, Reply)                          \
  std::expected<Reply, GitError> GixGitHandler::name(Argument request) const {     \
    return inprocess::kind(request, [&] { return command_line_->name(request); }); \
  }
// Expands to nothing because these operations are defined above; a second definition would not
// compile.
#define PELMOR_GIX_read(name, Argument, Reply)
#define PELMOR_GIX_direct(name, Argument, Reply) PELMOR_GIX_HANDED_ON(direct, name, Argument, Reply)
#define PELMOR_GIX_guarded(name, Argument, Reply) PELMOR_GIX_HANDED_ON(guarded, name, Argument, Reply)
#define PELMOR_GIX_relabelled(name, Argument, Reply) PELMOR_GIX_HANDED_ON(relabelled, name, Argument, Reply)
// The kind is also the function's name, so such a row returns
// inprocess::guarded_relabelled(request, ...) around the forwarded call.
#define PELMOR_GIX_guarded_relabelled(name, Argument, Reply) \
  PELMOR_GIX_HANDED_ON(guarded_relabelled, name, Argument, Reply)
// Here inprocess is the column's word, not the namespace: a row saying direct becomes
// PELMOR_GIX_direct(...). A new word in that column needs its own macro above.
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) PELMOR_GIX_##inprocess(name, Argument, Reply)
#include "git/git_operations.def"
#undef PELMOR_GIX_read
#undef PELMOR_GIX_direct
#undef PELMOR_GIX_guarded
#undef PELMOR_GIX_relabelled
#undef PELMOR_GIX_guarded_relabelled
#undef PELMOR_GIX_HANDED_ON

}  // namespace pelmor::git
