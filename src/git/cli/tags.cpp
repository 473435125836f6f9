#include "tags.h"

#include <string>
#include <utility>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

std::expected<std::vector<TagInfo>, GitError> get_tags(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // Fields separated by 0x1F: a tag name may hold any other separator. The name without its
  // "refs/tags/", not git's short form, which says "tags/main" where a branch main is there too.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"tag", "-l", "--sort=-version:refname",
                                       "--format=%(refname:lstrip=2)%1f%(objectname:short)%1f%(subject)"},
                         .working_directory = *repository});
  if (!output) {
    const auto* failed = std::get_if<GitError::CommandFailed>(&output.error().value);
    if (failed != nullptr && failed->status && failed->stderr_text.empty()) return std::vector<TagInfo>{};
    return std::unexpected(std::move(output.error()));
  }
  std::vector<TagInfo> tags;
  for (const std::string_view line : nonblank_lines(*output)) {
    const std::vector<std::string_view> fields = split_fields(line, 3);
    TagInfo tag{.name = std::string(trim(fields[0]))};
    if (fields.size() > 1) tag.hash = std::string(trim(fields[1]));
    if (fields.size() > 2 && !trim(fields[2]).empty()) tag.message = std::string(trim(fields[2]));
    tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace pelmor::git
