#include "library_error.h"

#include <git2.h>

#include <utility>

#include "git/error_interpretation.h"

namespace pelmor::git::inprocess {

namespace {

// The library's classes that decide an interpretation when no message rule does.
LibraryErrorClass library_class_of(const LibraryError& error) {
  switch (error.code) {
    case GIT_EAUTH:
      return LibraryErrorClass::authentication;
    case GIT_EOWNER:
      return LibraryErrorClass::permission;
    case GIT_EBAREREPO:
    case GIT_EUNBORNBRANCH:
    case GIT_EUNMERGED:
      return LibraryErrorClass::repository_state;
    default:
      break;
  }
  // No repository at the path: as much a state of the folder as git's "not a git repository".
  if (error.code == GIT_ENOTFOUND && error.error_class == GIT_ERROR_REPOSITORY) {
    return LibraryErrorClass::repository_state;
  }
  return LibraryErrorClass::unmapped;
}

}  // namespace

LibraryError last_library_error(int code) {
  const git_error* recorded = git_error_last();
  if (recorded == nullptr || recorded->message == nullptr || *recorded->message == '\0') {
    return {.code = code, .message = "the repository library failed with code " + std::to_string(code)};
  }
  return {.code = code, .error_class = recorded->klass, .message = recorded->message};
}

LibraryError invalid_library_input(std::string message) {
  return {.code = GIT_EINVALID, .error_class = GIT_ERROR_INVALID, .message = std::move(message)};
}

GitError gix_error(const LibraryError& error) {
  const FailureChain chain{{.text = error.message, .library_class = library_class_of(error)}};
  InterpretedGitError interpretation = interpret_gix_error(std::nullopt, chain);
  std::string message = interpretation.raw_message;
  return {GitError::RepositoryLibrary{.message = std::move(message), .interpretation = std::move(interpretation)}};
}

}  // namespace pelmor::git::inprocess
