/*
 * Builds GitError values and turns them into the text shown for a failure. display_text visits the
 * variant, calls the display overload for the kind it holds and redacts the finished text as a
 * whole, so the overloads can insert raw commands and messages. A kind added to the variant needs
 * its own overload here, or the visit does not compile.
 */
#include "git_error.h"

#include <fmt/format.h>

#include <sstream>
#include <vector>

#include "url_redaction.h"

namespace pelmor::git {

namespace {

// The Git operation a command text names, as the interpretation's operation-specific rules know it.
std::optional<std::string> operation_of_command(const std::string& command) {
  std::istringstream stream(command);
  std::vector<std::string> words;
  // The count is tested before the read, so extraction stops at three words: "git branch -D topic"
  // gives "git", "branch" and "-D", which becomes "force-delete-branch".
  for (std::string word; words.size() < 3 && stream >> word;) words.push_back(word);
  if (words.size() < 2 || words[0] != "git") return std::nullopt;
  if (words[1] != "branch" || words.size() < 3) return words[1];
  if (words[2] == "-D") return "force-delete-branch";
  if (words[2] == "-d" || words[2] == "--delete") return "delete-branch";
  return "branch";
}

std::string display(const GitError::InvalidInput& error) { return "Invalid input: " + error.message; }

std::string display(const GitError::GitNotFound&) { return "Git executable was not found on PATH"; }

std::string display(const GitError::CommandFailed& error) {
  const InterpretedGitError interpretation =
      interpret_cli_error(operation_of_command(error.command), error.stderr_text, error.status);
  std::string text = fmt::format("{}\nGit command failed: {}", interpretation.summary, error.command);
  if (!error.stderr_text.empty()) text += "\n" + error.stderr_text;
  return text;
}

std::string display(const GitError::Io& error) { return "I/O error: " + error.message; }

std::string display(const GitError::RepositoryLibrary& error) {
  // An interpretation stored with the error wins; without one, the message is interpreted as a
  // chain of one entry with no operation named.
  const InterpretedGitError interpretation =
      error.interpretation
          ? *error.interpretation
          : interpret_gix_error(std::nullopt, {{.text = error.message, .io_kind = IoErrorKind::other}});
  // The words are the repository's state, not the name of the code that read it.
  return fmt::format("{}\n{}", interpretation.summary, error.message);
}

}  // namespace

GitError invalid_input(std::string message) { return {GitError::InvalidInput{std::move(message)}}; }

GitError io_error(std::string message) { return {GitError::Io{std::move(message)}}; }

GitError git_error_from_process(const support::ProcessError& error) {
  if (error.kind == support::ProcessErrorKind::not_found) return {GitError::GitNotFound{}};
  return io_error(error.message);
}

std::string display_text(const GitError& error) {
  return redact_url_passwords(std::visit([](const auto& variant) { return display(variant); }, error.value));
}

}  // namespace pelmor::git
