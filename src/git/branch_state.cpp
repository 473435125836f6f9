#include "branch_state.h"

#include "git/git_runner.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

std::optional<std::string> trimmed_output(const GitArgumentList& args, const std::filesystem::path& repository) {
  auto output = run_git({.arguments = args, .working_directory = repository, .allowed_exit_codes = {128}});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

}  // namespace

std::optional<std::string> current_branch_name(const std::filesystem::path& repository) {
  return trimmed_output({"rev-parse", "--abbrev-ref", "HEAD"}, repository);
}

std::optional<std::string> upstream_branch_name(const std::filesystem::path& repository) {
  return trimmed_output({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"}, repository);
}

}  // namespace pelmor::git
