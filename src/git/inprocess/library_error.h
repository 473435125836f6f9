#pragma once
// Failures of the repository library and their form as GitError: the variant of the in-process
// backend, with its interpretation attached.

#include <string>

#include "git/git_error.h"

namespace pelmor::git::inprocess {

// What a failed library call said: its return code, the library's class of the failure and its
// message.
struct LibraryError {
  int code = -1;
  int error_class = 0;
  std::string message;
};

// The failure the library recorded on this thread for a call that returned `code`.
LibraryError last_library_error(int code);

// A failure found by this backend itself, in the library's terms: an invalid input.
LibraryError invalid_library_input(std::string message);

// The repository-library GitError of `error`, with its interpretation (no operation name).
GitError gix_error(const LibraryError& error);

}  // namespace pelmor::git::inprocess
