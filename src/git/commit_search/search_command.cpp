#include "search_command.h"

#include "git/git_runner.h"

namespace pelmor::git::commit_search {

support::ProcessOptions search_command(const CommitSearchRequest& request, CommitDateMode date_mode) {
  // A partial clone would otherwise fetch missing objects from its remote while the user types.
  support::ProcessOptions command = git_process(GitRunKind::read, request.repo_path, {{"GIT_NO_LAZY_FETCH", "1"}});
  const bool all_refs = request.scope == CommitLogScope::all_refs;
  const std::vector<std::string> options = search_log_options(date_mode);
  command.argv.insert(command.argv.end(), options.begin(), options.end());
  if (request.topo_order || all_refs) command.argv.emplace_back("--topo-order");
  if (all_refs) command.argv.insert(command.argv.end(), {"--branches", "--tags", "--remotes"});
  return command;
}

std::vector<std::string> search_log_options(CommitDateMode date_mode) {
  const char* date = date_mode == CommitDateMode::committer_date ? "%cd" : "%ad";
  return {"log",
          "-z",
          "--abbrev=7",
          "--no-show-signature",
          "--no-notes",
          "--no-patch",
          "--no-color",
          "--encoding=UTF-8",
          "--date=iso-strict",
          std::string("--format=tformat:%H%x00%h%x00%aN%x00%aE%x00") + date + "%x00%P%x00%s%x00%B"};
}

}  // namespace pelmor::git::commit_search
