/*
 * Reads one commit through git and turns the output into records for the reply. get_commit_details
 * asks git log for a single record of separated fields, checks the field count and fills the
 * reply, with the tags coming from a second git run. get_commit_files walks a NUL-separated list
 * of status and path pairs from git show. Both resolve the repository path first and pass the hash
 * through the argument builder, whose error is returned before git runs.
 */
#include "commit_details.h"

#include <fmt/format.h>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/record_fields.h"
#include "git/text_trim.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

constexpr char record_separator = '\x1E';
// Must match the number of placeholders in details_format: the reply is read by position, from
// fields[0] for the hash to fields[8] for the body.
constexpr std::size_t detail_fields = 9;

// id, author name, e-mail and date, committer name, e-mail and date, parents, body.
constexpr std::string_view details_format = "--format=%H\x1F%aN\x1F%aE\x1F%aI\x1F%cN\x1F%cE\x1F%cI\x1F%P\x1F%b\x1E";

std::vector<std::string> tags_pointing_at(const std::filesystem::path& repository, std::string_view hash) {
  auto listing = run_git({.kind = GitRunKind::read,
                          .arguments = {"tag", "--points-at", std::string(hash)},
                          .working_directory = repository});
  // A failed tag listing counts as no tags, so the commit's details are still returned without
  // them.
  if (!listing) return {};
  std::vector<std::string> tags;
  for (std::string_view line : nonblank_lines(*listing)) tags.emplace_back(line);
  return tags;
}

std::string_view status_of(std::string_view letters) {
  // Only the first letter decides, so a letter with a score such as R100 still reads as renamed.
  // Empty text becomes a blank, which takes the default like M or T.
  switch (letters.empty() ? ' ' : letters.front()) {
    case 'A':
      return "added";
    case 'D':
      return "deleted";
    case 'R':
      return "renamed";
    case 'C':
      return "copied";
    default:
      return "modified";
  }
}

// git leaves a date placeholder unexpanded when the line's date cannot be read (no offset, say):
// it has no date to state, and neither has the reply.
std::string date_field(std::string_view field, std::string_view placeholder) {
  const std::string_view text = trim(field);
  return text == placeholder ? std::string() : std::string(text);
}

}  // namespace

std::expected<CommitDetails, GitError> get_commit_details(const CommitDetailsRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string_view hash = trim(request.commit_hash);
  if (hash.empty()) return std::unexpected(invalid_input("Commit hash is required"));
  auto args = GitArguments({"log", "-1", "--no-show-signature", "--encoding=UTF-8", details_format})
                  .add_revision("Commit hash", hash)
                  .build();
  if (!args) return std::unexpected(std::move(args.error()));
  auto output = run_git({.kind = GitRunKind::read, .arguments = *args, .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));

  // Without a separator find gives npos and substr keeps the whole output; with one, the newline
  // git log prints after the record is cut off.
  const std::string_view record = std::string_view(*output).substr(0, output->find(record_separator));
  const std::vector<std::string_view> fields = split_fields(record, detail_fields);
  // Eight fields are enough: fields[7], the parents, is the last one read unconditionally, and a
  // missing body becomes empty text below.
  if (fields.size() < detail_fields - 1) {
    return std::unexpected(invalid_input(fmt::format("Unexpected git log output for {}", hash)));
  }
  CommitBodyParts body = split_commit_body(fields.size() == detail_fields ? fields[8] : std::string_view());
  CommitDetails details{.hash = std::string(trim(fields[0])),
                        .author = std::string(trim(fields[1])),
                        .author_email = std::string(trim(fields[2])),
                        .author_date = date_field(fields[3], "%aI"),
                        .committer = std::string(trim(fields[4])),
                        .committer_email = std::string(trim(fields[5])),
                        .committer_date = date_field(fields[6], "%cI"),
                        .body = std::move(body.text),
                        .tags = tags_pointing_at(*repository, hash),
                        .trailers = std::move(body.trailers)};
  // A root commit has an empty parents field and adds nothing; a merge adds its parents in git's
  // order.
  for (std::string_view parent : split_words(fields[7])) details.parent_hashes.emplace_back(parent);
  return details;
}

std::expected<std::vector<CommitFileItem>, GitError> get_commit_files(const CommitFilesRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string_view hash = trim(request.commit_hash);
  if (hash.empty()) return std::vector<CommitFileItem>{};
  // -z: paths exactly as they are, where the line form would quote any that is not plain ASCII.
  // -m --first-parent: a merge's files against its first parent, what the merge brought in; git's
  // own combined form lists only paths that differ from every parent, for most merges none.
  auto args = GitArguments({"show", "--no-show-signature", "-m", "--first-parent", "--name-status",
                            "--format=", "--no-renames", "-z"})
                  .add_revision("Commit hash", hash)
                  .build();
  if (!args) return std::unexpected(std::move(args.error()));
  auto output = run_git(
      {.kind = GitRunKind::read, .arguments = *args, .working_directory = *repository, .output = GitOutputForm::bytes});
  if (!output) return std::unexpected(std::move(output.error()));

  std::vector<CommitFileItem> files;
  std::string_view rest = *output;
  // Each turn takes one status and one path: "M\0a.txt\0D\0b.txt\0" gives a.txt as modified, then
  // b.txt as deleted. A status with no NUL after it ends the loop, as no path can follow.
  while (!rest.empty()) {
    const std::size_t status_end = rest.find('\0');
    if (status_end == std::string_view::npos) break;
    const std::string_view status = trim(rest.substr(0, status_end));
    rest.remove_prefix(status_end + 1);
    // A last path without its NUL runs to the end of the text: min turns npos into the remaining
    // length.
    const std::size_t path_end = std::min(rest.find('\0'), rest.size());
    const std::string_view path = rest.substr(0, path_end);
    // Skips the NUL too, capped at what is left because remove_prefix past the end is undefined.
    rest.remove_prefix(std::min(path_end + 1, rest.size()));
    if (path.empty()) continue;
    files.push_back({.path = support::decode_utf8_lossy(path), .status = std::string(status_of(status))});
  }
  return files;
}

}  // namespace pelmor::git
