/*
 * Answers questions about branches by running short git reads and reducing their output to names,
 * counts or a yes or no. Every git run goes through run_git, and its error is dropped here, so
 * callers see an empty result instead. The parsing of counts and the derivation of a local name
 * work on text alone and start no process.
 */
#include "branch_state.h"

#include <charconv>

#include "git/git_runner.h"
#include "git/record_fields.h"
#include "git/text_trim.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

// A failed run and blank output both end as nothing, so a caller cannot tell a missing git from a
// missing upstream.
std::optional<std::string> trimmed_output(const GitArgumentList& args, const std::filesystem::path& repository) {
  auto output = run_git(
      {.kind = GitRunKind::read, .arguments = args, .working_directory = repository, .allowed_exit_codes = {128}});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

// from_chars accepts no leading '+', so one is taken off first. The whole word must be used up:
// "+12" gives 12, while "12a", "-3" and "4294967296" (one above the 32-bit range) give 0.
std::uint32_t count_of(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() ? value : 0;
}

// The full prefix keeps the lookup among remote-tracking references: a local branch or tag that is
// itself called "origin/main" does not count.
bool remote_tracking_ref_resolves(const std::filesystem::path& repository, std::string_view reference) {
  const std::string full = "refs/remotes/" + std::string(reference);
  return run_git({.kind = GitRunKind::read,
                  .arguments = {"rev-parse", "--verify", "--quiet", full},
                  .working_directory = repository})
      .has_value();
}

}  // namespace

std::optional<std::string> current_branch_name(const std::filesystem::path& repository) {
  return trimmed_output({"rev-parse", "--abbrev-ref", "HEAD"}, repository);
}

std::optional<std::string> upstream_branch_name(const std::filesystem::path& repository) {
  return trimmed_output({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"}, repository);
}

AheadBehind parse_ahead_behind(std::string_view output) {
  const std::vector<std::string_view> counts = split_words(output);
  // The order of the words carries the meaning: "3 5" is 3 ahead and 5 behind.
  if (counts.size() != 2) return {};
  return {.ahead = count_of(counts[0]), .behind = count_of(counts[1])};
}

AheadBehind get_ahead_behind(const std::filesystem::path& repository, std::string_view left, std::string_view right) {
  // The trailing "--" keeps git from reading the range as a path.
  auto output = run_git(
      {.kind = GitRunKind::read,
       .arguments = {"rev-list", "--left-right", "--count", std::string(left) + "..." + std::string(right), "--"},
       .working_directory = repository});
  if (!output) return {};
  return parse_ahead_behind(*output);
}

bool remote_tracking_ref_exists(const std::filesystem::path& repository, std::string_view reference) {
  const std::string_view trimmed = support::trim_white_space(reference);
  // Blank text is refused before git runs, as it would ask for the bare prefix "refs/remotes/".
  return !trimmed.empty() && remote_tracking_ref_resolves(repository, trimmed);
}

std::optional<std::string> resolve_remote_tracking_ref(const std::filesystem::path& repository, std::string_view text) {
  std::string_view rest = support::trim_white_space(text);
  if (rest.starts_with("refs/remotes/")) {
    rest.remove_prefix(std::string_view("refs/remotes/").size());
  } else if (rest.starts_with("remotes/")) {
    rest.remove_prefix(std::string_view("remotes/").size());
  }
  // Tested after the prefix is gone: "remotes/origin" has become "origin" and is refused without
  // running git.
  if (rest.find('/') == std::string_view::npos) return std::nullopt;
  if (!remote_tracking_ref_resolves(repository, rest)) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> derive_local_branch_from_remote_ref(std::string_view remote_ref) {
  // The remote's name is taken to end at the first slash, so later slashes stay in the branch.
  // "origin/" leaves an empty branch and gives nothing.
  const std::size_t slash = remote_ref.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view branch = support::trim_white_space(remote_ref.substr(slash + 1));
  if (branch.empty() || branch == "HEAD") return std::nullopt;
  return std::string(branch);
}

}  // namespace pelmor::git
