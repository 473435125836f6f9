#pragma once
// The one error of every Git operation of both backends. Its display text is what a failed
// command hands to the front end.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "error_interpretation.h"
#include "support/process_runner.h"

namespace pelmor::git {

struct GitError {
  // A request's value was refused before any process started.
  struct InvalidInput {
    std::string message;
    friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
  };
  // The git program could not be found.
  struct GitNotFound {
    friend bool operator==(const GitNotFound&, const GitNotFound&) = default;
  };
  // git ran and failed.
  struct CommandFailed {
    std::string command;                 // "git " and the arguments joined by blanks
    std::string stderr_text;             // trimmed, perhaps with an authentication hint
    std::optional<std::int32_t> status;  // absent when git was ended by a signal
    friend bool operator==(const CommandFailed&, const CommandFailed&) = default;
  };
  // Any other failure to start or talk to a process, or to read or write a file.
  struct Io {
    std::string message;
    friend bool operator==(const Io&, const Io&) = default;
  };
  // The in-process reader failed.
  struct RepositoryLibrary {
    std::string message;
    std::optional<InterpretedGitError> interpretation;
    friend bool operator==(const RepositoryLibrary&, const RepositoryLibrary&) = default;
  };

  std::variant<InvalidInput, GitNotFound, CommandFailed, Io, RepositoryLibrary> value;
  friend bool operator==(const GitError&, const GitError&) = default;
};

GitError invalid_input(std::string message);
GitError io_error(std::string message);

// A program that is not there or not executable is GitNotFound; every other failure to start or
// run it is Io. A missing working folder is therefore Io, not a missing git.
GitError git_error_from_process(const support::ProcessError& error);

// The text shown for the error; passwords in URLs are redacted.
std::string display_text(const GitError& error);

}  // namespace pelmor::git
