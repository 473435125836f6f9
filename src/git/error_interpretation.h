#pragma once
// What a failure of git or of the repository library means for the user: a category, a one-line
// summary, the actions the front end offers for it and how sure the guess is. Interpretation never
// fails; a message that matches no rule is of the category `other`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/records/interpreted_git_error.h"

namespace pelmor::git {

struct MessageClass {
  GitErrorCategory category;
  float confidence;
};

// Classifies a message of Git by the first of a fixed list of rules that matches, ignoring ASCII
// case. Some rules hold only for one operation.
MessageClass classify_message(std::optional<std::string_view> operation, std::string_view message);

// Fills in summary and actions for the category and clamps the confidence to 0..1.
InterpretedGitError build_interpretation(GitErrorCategory category, GitBackendSource backend,
                                         std::optional<std::string_view> operation, std::string_view raw_message,
                                         float confidence);

// Interprets a failed git run; `status` is absent when git was ended by a signal.
InterpretedGitError interpret_cli_error(std::optional<std::string_view> operation, std::string_view stderr_text,
                                        std::optional<int> status);

// The kinds of I/O error a failure chain can hold; all but `other` mean that the network failed.
enum class IoErrorKind {
  connection_refused,
  connection_reset,
  host_unreachable,
  network_unreachable,
  connection_aborted,
  not_connected,
  timed_out,
  other,
};

// The repository library's own classification of a failure, reduced to the classes that decide an
// interpretation. Whoever turns a library error into a FailureCause decides which of the library's
// classes count as which.
enum class LibraryErrorClass {
  unmapped,
  authentication,
  permission,
  repository_state,
};

// One link of a failure's chain of causes.
struct FailureCause {
  std::string text;                    // the link's own display text
  std::optional<IoErrorKind> io_kind;  // set when the link is an I/O error
  LibraryErrorClass library_class = LibraryErrorClass::unmapped;
};

// A failure of the repository library, or a plain I/O error, outermost cause first.
using FailureChain = std::vector<FailureCause>;

// The distinct non-empty texts of the chain, in first-seen order, joined with ": ".
std::string gix_error_message(const FailureChain& chain);

// Interprets a failure of the repository library or an I/O error. Message rules count for a little
// less than with git, whose messages they were written for.
InterpretedGitError interpret_gix_error(std::optional<std::string_view> operation, const FailureChain& chain);

// Adds a line that says how to fix authentication when Git's (already trimmed) standard error looks
// like an SSH, HTTPS or credential-helper failure; otherwise returns the text unchanged.
std::string append_auth_help(std::string_view stderr_text);

}  // namespace pelmor::git
