#pragma once
// The one way values from a request reach git's command line, in forms git cannot read as options.

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git_error.h"

namespace pelmor::git {

using GitArgumentList = std::vector<std::string>;

// Builds the argument list of one git run from words of our own and values from a request:
// - a name (branch, tag, remote, revision, tool) that starts with '-' is refused;
// - revisions go after "--end-of-options", which is added once before the first of them; use
//   add_revision only where the git command accepts that marker, add_name elsewhere;
// - paths go after "--".
// git would read a word of our own after a revision or a path as another revision or path, so
// adding one there is a programming error and aborts.
class GitArguments {
 public:
  GitArguments(std::initializer_list<std::string_view> words);

  // Words of our own: the verb, its options and their fixed values.
  GitArguments& add(std::string_view word);
  // `label` names the value in the refusal ("Branch name cannot start with '-'").
  GitArguments& add_name(std::string_view label, std::string_view name);
  GitArguments& add_revision(std::string_view label, std::string_view revision);
  GitArguments& add_paths(const std::vector<std::string>& paths);

  // The arguments, or InvalidInput for the first value refused.
  std::expected<GitArgumentList, GitError> build() const;

 private:
  enum class Section { options, revisions, paths };

  void enter(Section section);

  GitArgumentList arguments_;
  Section section_ = Section::options;
  std::optional<GitError> refusal_;
};

// ":(literal)" before each path, so that git matches no pattern in it; later repeats of a path
// are dropped.
std::vector<std::string> selected_literal_pathspecs(const std::vector<std::string>& paths);

// selected_literal_pathspecs cut into runs short enough for one command line each, for the git
// commands that take no pathspec file. No run is empty; no paths give no runs.
std::vector<std::vector<std::string>> literal_pathspec_batches(const std::vector<std::string>& paths);

}  // namespace pelmor::git
