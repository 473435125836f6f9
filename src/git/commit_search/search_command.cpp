#include "search_command.h"

#include "git/git_runner.h"

namespace pelmor::git::commit_search {

namespace {

// No signatures checked, notes, patches or colours, whatever the configuration says, and the
// message in UTF-8 whatever encoding the commit names.
const GitArgumentList& plain_log() {
  static const GitArgumentList arguments = {"log",        "-z",         "--no-show-signature", "--no-notes",
                                            "--no-patch", "--no-color", "--encoding=UTF-8"};
  return arguments;
}

}  // namespace

GitStreamRun search_command(const CommitSearchRequest& request, const ReadPrograms& programs) {
  // A partial clone would otherwise fetch missing objects from its remote while the user types. The
  // output is read in large pieces: git flushing it after every commit cost more than the scan.
  GitStreamRun run{.kind = GitRunKind::read,
                   .arguments = plain_log(),
                   .working_directory = request.repo_path,
                   .environment = {{"GIT_NO_LAZY_FETCH", "1"}, {"GIT_FLUSH", "0"}},
                   .shared_programs = programs};
  const bool all_refs = request.scope == CommitLogScope::all_refs;
  run.arguments.emplace_back("--format=tformat:%H%x00%aN%x00%aE%x00%B");
  if (request.topo_order || all_refs) run.arguments.emplace_back("--topo-order");
  if (all_refs) run.arguments.insert(run.arguments.end(), {"--branches", "--tags", "--remotes"});
  return run;
}

GitArgumentList match_details_arguments(settings::CommitDateMode date_mode) {
  const char* date = date_mode == settings::CommitDateMode::committer_date ? "%cd" : "%ad";
  GitArgumentList args = plain_log();
  args.insert(args.end(), {"--no-walk=unsorted", "--stdin", "--abbrev=7", "--date=iso-strict",
                           std::string("--format=tformat:%H%x00%h%x00") + date + "%x00%P%x00%s"});
  return args;
}

}  // namespace pelmor::git::commit_search
