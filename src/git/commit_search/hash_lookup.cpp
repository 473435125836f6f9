/*
 * Turns a query that looks like a commit id into that commit's history row ahead of the scan. The
 * query passes the digit check, rev-parse, the scope test and a log of one commit built from the
 * scan's own command, whose output SearchRecordReader parses. A failure at any of these steps, a
 * failed git run included, gives nothing instead of an error.
 */
#include "hash_lookup.h"

#include <algorithm>
#include <cctype>

#include "git/git_runner.h"
#include "git/text_trim.h"
#include "search_command.h"
#include "search_record.h"

namespace pelmor::git::commit_search {

namespace {

constexpr std::size_t shortest_id = 4;
constexpr std::size_t full_id = 40;

std::expected<std::string, GitError> read_git(const CommitSearchRequest& request, GitArgumentList arguments,
                                              std::vector<int> allowed = {}) {
  // GIT_NO_LAZY_FETCH keeps git in a partial clone from asking the remote for an object that is
  // missing locally.
  return run_git({.kind = GitRunKind::read,
                  .arguments = std::move(arguments),
                  .working_directory = request.repo_path,
                  .allowed_exit_codes = std::move(allowed),
                  .optional_locks = false,
                  .environment = {{"GIT_NO_LAZY_FETCH", "1"}},
                  .output = GitOutputForm::bytes});
}

// Whether `id` is in the history the search walks.
bool in_scope(const CommitSearchRequest& request, const std::string& id) {
  if (request.scope == CommitLogScope::current_checkout) {
    // Exit code 1 is git's answer "not an ancestor", so it is allowed as a result; a run that
    // fails counts as out of scope as well.
    auto end = run_git_to_end({.kind = GitRunKind::read,
                               .arguments = {"merge-base", "--is-ancestor", id, "HEAD"},
                               .working_directory = request.repo_path,
                               .allowed_exit_codes = {1},
                               .optional_locks = false});
    return end && end->exit_code == 0;
  }
  // One ref that contains the commit settles the question, hence --count=1; empty output means
  // that none does.
  auto refs = read_git(request, {"for-each-ref", "--count=1", "--format=%(refname)", "--contains", id, "refs/heads",
                                 "refs/tags", "refs/remotes"});
  return refs && !trim(*refs).empty();
}

}  // namespace

bool looks_like_commit_id(std::string_view query) {
  return query.size() >= shortest_id && query.size() <= full_id &&
         std::ranges::all_of(query, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::optional<CommitHistoryItem> commit_named_by_query(const CommitSearchRequest& request,
                                                       const ReadPrograms& programs) {
  const std::string query(trim(request.query));
  if (!looks_like_commit_id(query)) return std::nullopt;
  // An ambiguous prefix or one that names no commit resolves to nothing.
  auto resolved = read_git(request, {"rev-parse", "--verify", "--quiet", "--end-of-options", query + "^{commit}"}, {1});
  if (!resolved) return std::nullopt;
  // The "^{commit}" suffix peels an annotated tag's object to its commit, so this id need not
  // begin with the digits of the query.
  const std::string id(trim(*resolved));
  // Only ids of exactly 40 digits go on; in a repository with longer ids the lookup finds nothing.
  if (id.size() != full_id || !in_scope(request, id)) return std::nullopt;
  // The scan's own log, of this one commit.
  CommitSearchRequest one = request;
  // For a request over all refs search_command adds --branches, --tags and --remotes, which would
  // bring other commits into the log; with these two settings it adds neither them nor an order.
  one.scope = CommitLogScope::current_checkout;
  one.topo_order = false;
  const GitStreamRun scan = search_command(one, programs);
  GitArgumentList arguments = scan.arguments;
  // --no-walk stops git from going on to the parents, and "--" ends the revisions, so the id is
  // not taken for a path.
  arguments.insert(arguments.end(), {"--no-walk", id, "--"});
  auto output = run_git_streaming({.kind = GitRunKind::read,
                                   .arguments = std::move(arguments),
                                   .working_directory = scan.working_directory,
                                   .environment = scan.environment,
                                   .shared_programs = scan.shared_programs});
  if (!output || !output->succeeded()) return std::nullopt;
  std::string_view rest = output->stdout_bytes;
  // Hands out the finished output in pieces: with 10 bytes left and a buffer of 4, the calls give
  // 4, 4, 2 and then 0. It refers to `rest`, a view into `output`, so both must outlive the
  // reader.
  SearchRecordReader reader([&rest](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
    const std::size_t count = std::min(buffer.size(), rest.size());
    std::copy_n(rest.begin(), count, buffer.begin());
    rest.remove_prefix(count);
    return count;
  });
  SearchRecord record;
  auto read = reader.next(record);
  // Comparing the hash ensures that the row belongs to the commit that passed the scope test.
  if (!read || !*read || record.hash != id) return std::nullopt;
  return std::move(record).into_history_item();
}

}  // namespace pelmor::git::commit_search
