#include "patch_export.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/porcelain_output.h"
#include "git/record_fields.h"
#include "git/text_trim.h"
#include "patch_import.h"
#include "support/atomic_file.h"
#include "support/crypto.h"
#include "support/utf8_decoder.h"
#include "untracked_paths.h"

namespace pelmor::git {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view invalid_hash = "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID";

// Takes one section of the patch; its own failure or the file's stops the export.
using SectionSink = std::function<std::expected<void, GitError>(std::string_view section)>;
// Produces the sections of one export in order, running git as it goes.
using SectionSource = std::function<std::expected<void, GitError>(const SectionSink& sink)>;

// `arguments` (the verb first) with what makes git write a patch that `git apply` takes, whatever
// the user's or the repository's configuration says: no external diff or textconv in place of the
// content, no colours, full object names, binary content, and the usual a/ and b/ prefixes.
GitArgumentList patch_arguments(GitArgumentList arguments) {
  GitArgumentList options = read_diff_options;
  for (const std::string_view option : {"--no-color", "--full-index", "--binary", "--src-prefix=a/", "--dst-prefix=b/"})
    options.emplace_back(option);
  arguments.insert(arguments.begin() + 1, options.begin(), options.end());
  return arguments;
}

// Patch text stays bytes: a file in another encoding, or one whose last line ends in "\r\n", must
// come back from `git apply` exactly as it was.
std::expected<std::string, GitError> diff_bytes(const fs::path& repository, GitArgumentList arguments,
                                                bool optional_locks) {
  return run_git({.kind = GitRunKind::read,
                  .arguments = patch_arguments(std::move(arguments)),
                  .working_directory = repository,
                  .allowed_exit_codes = {1},
                  .optional_locks = optional_locks,
                  .output = GitOutputForm::bytes});
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// Writes the sections of `source` into the file at `patch`, each after one empty line, the file
// ending in a line feed. The file is replaced only once every section is written; a failure, or
// nothing but blanks to write, leaves it as it was.
std::expected<OperationResult, GitError> write_patch_file(const fs::path& repository, const fs::path& patch,
                                                          const SectionSource& source) {
  std::optional<GitError> failure;
  const auto writer = [&](const support::AtomicContentSink& file) -> std::expected<void, std::string> {
    bool first = true;
    bool blank = true;
    const SectionSink sink = [&](std::string_view section) -> std::expected<void, GitError> {
      while (section.ends_with('\n')) section.remove_suffix(1);
      if (section.empty()) return {};
      for (const std::string_view piece : {first ? std::string_view() : "\n", section, std::string_view("\n")}) {
        if (auto written = file(piece); !written) return std::unexpected(io_error(written.error()));
      }
      first = false;
      blank = blank && is_blank(section);
      return {};
    };
    if (auto produced = source(sink); !produced) {
      failure = std::move(produced.error());
      return std::unexpected("stopped");
    }
    if (blank) {
      failure = invalid_input("PELMOR_ERROR_PATCH_EXPORT_NO_CHANGES");
      return std::unexpected("nothing to write");
    }
    return {};
  };
  auto written = support::replace_file_atomically(patch, writer);
  if (failure) return std::unexpected(std::move(*failure));
  if (!written) return std::unexpected(io_error(written.error()));
  return operation_result("PELMOR_PATCH_EXPORT_WRITTEN", "", repository);
}

// The request's repository and the file to write; a relative patch path is taken in the repository.
struct ExportTarget {
  fs::path repository;
  fs::path patch;
};

std::expected<ExportTarget, GitError> export_target(std::string_view repo_path, std::string_view patch_path) {
  auto repository = normalise_repo_path(repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto patch = validate_patch_path(patch_path);
  if (!patch) return std::unexpected(std::move(patch.error()));
  fs::path file(*patch);
  if (file.is_relative()) file = *repository / file;
  return ExportTarget{.repository = std::move(*repository), .patch = std::move(file)};
}

std::vector<std::string> nul_separated_paths(std::string_view output) {
  std::vector<std::string> paths;
  for (const std::string_view record : nul_records(output)) {
    if (!record.empty()) paths.push_back(support::decode_utf8_lossy(record));
  }
  return paths;
}

// The staged diff of the whole repository.
std::expected<std::string, GitError> git_diff_for_all(const fs::path& repository) {
  return diff_bytes(repository, {"diff", "--cached", "--"}, false);
}

// The diff of exactly these paths: literal pathspecs, so that "a[1].txt" is that file alone.
std::expected<std::string, GitError> git_diff_for_paths(const fs::path& repository, bool staged,
                                                        const std::vector<std::string>& paths) {
  std::string diff;
  for (const std::vector<std::string>& batch : literal_pathspec_batches(paths)) {
    GitArgumentList arguments{"diff"};
    if (staged) arguments.emplace_back("--cached");
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), batch.begin(), batch.end());
    auto output = diff_bytes(repository, std::move(arguments), false);
    if (!output) return std::unexpected(std::move(output.error()));
    diff += *output;
  }
  return diff;
}

// The tracked files with unstaged changes, as git names them: NUL-separated, so that no name
// comes back quoted.
std::expected<std::vector<std::string>, GitError> changed_unstaged_paths(const fs::path& repository) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"diff", "--no-ext-diff", "--no-textconv", "--name-only", "-z", "--"},
                         .working_directory = repository,
                         .optional_locks = false,
                         .output = GitOutputForm::bytes});
  if (!output) return std::unexpected(std::move(output.error()));
  return nul_separated_paths(*output);
}

// The "a/dev/null" (or "a/NUL") side that a diff against the null device may name, as git apply
// expects a new file's missing side. Only the header lines before the first hunk or binary patch
// are looked at: content lines are the file's own.
std::string rewrite_null_device_headers(std::string_view diff) {
  std::string rewritten;
  rewritten.reserve(diff.size());
  bool in_header = true;
  while (!diff.empty()) {
    const std::size_t end = diff.find('\n');
    const std::size_t length = end == std::string_view::npos ? diff.size() : end + 1;
    std::string_view line = diff.substr(0, length);
    diff.remove_prefix(length);
    if (line.starts_with("diff --git ")) in_header = true;
    if (line.starts_with("@@") || line.starts_with("GIT binary patch") || line.starts_with("Binary files ")) {
      in_header = false;
    }
    if (in_header) {
      for (const std::string_view lead : {"diff --git ", "--- ", "+++ "}) {
        if (!line.starts_with(lead)) continue;
        for (const std::string_view side : {"a/dev/null", "a/NUL"}) {
          const std::string_view rest = line.substr(lead.size());
          const bool whole_name = rest.size() == side.size() || rest[side.size()] == ' ' || rest[side.size()] == '\n';
          if (rest.starts_with(side) && whole_name) {
            rewritten += lead;
            rewritten += "/dev/null";
            line = rest.substr(side.size());
            break;
          }
        }
        break;
      }
    }
    rewritten += line;
  }
  return rewritten;
}

// The unstaged changes of `paths`: one diff of the tracked ones, then each other path as a new file.
std::expected<void, GitError> build_unstaged_patch(const fs::path& repository, const std::vector<std::string>& paths,
                                                   const SectionSink& sink) {
  if (paths.empty()) return {};
  auto listed = run_git({.kind = GitRunKind::read,
                         .arguments = {"ls-files", "--cached", "-z"},
                         .working_directory = repository,
                         .allowed_exit_codes = {1},
                         .output = GitOutputForm::bytes});
  if (!listed) return std::unexpected(std::move(listed.error()));
  const std::vector<std::string> index_paths = nul_separated_paths(*listed);
  const std::set<std::string> tracked(index_paths.begin(), index_paths.end());
  std::vector<std::string> tracked_paths;
  std::vector<std::string> untracked;
  for (const std::string& path : paths) (tracked.contains(path) ? tracked_paths : untracked).push_back(path);

  auto diff = git_diff_for_paths(repository, false, tracked_paths);
  if (!diff) return std::unexpected(std::move(diff.error()));
  if (auto appended = sink(*diff); !appended) return appended;
  for (const std::string& path : untracked) {
    // git reads a chosen file that is gone as no change at all; the user chose it, so it is named.
    std::error_code unreadable;
    if (!fs::exists(fs::symlink_status(repository / path, unreadable)))
      return std::unexpected(invalid_input("Working tree file does not exist: " + (repository / path).string()));
    auto added = diff_bytes(repository, {"diff", "--no-index", "--", "/dev/null", path}, true);
    if (!added) return std::unexpected(std::move(added.error()));
    if (auto appended = sink(rewrite_null_device_headers(*added)); !appended) return appended;
  }
  return {};
}

std::expected<void, GitError> append_staged(const fs::path& repository, const SectionSink& sink) {
  auto staged = git_diff_for_all(repository);
  if (!staged) return std::unexpected(std::move(staged.error()));
  return sink(*staged);
}

std::expected<void, GitError> append_unstaged(const fs::path& repository, const SectionSink& sink) {
  auto paths = changed_unstaged_paths(repository);
  if (!paths) return std::unexpected(std::move(paths.error()));
  auto untracked = untracked_paths(repository);
  if (!untracked) return std::unexpected(std::move(untracked.error()));
  paths->insert(paths->end(), untracked->begin(), untracked->end());
  return build_unstaged_patch(repository, *paths, sink);
}

// The checked paths of one side of a selection, with forward slashes, each once, in request order.
std::expected<std::vector<std::string>, GitError> selected_paths(const std::vector<ExportPatchFileSelection>& files,
                                                                 bool staged) {
  std::vector<std::string> paths;
  std::set<std::string> kept;
  for (const ExportPatchFileSelection& file : files) {
    if (file.staged != staged) continue;
    const std::string_view trimmed = trim(file.path);
    if (trimmed.empty()) return std::unexpected(invalid_input("File path cannot be empty"));
    if (trimmed.find('\0') != std::string_view::npos) {
      return std::unexpected(invalid_input("File path contains an invalid character"));
    }
    std::string path(trimmed);
    std::ranges::replace(path, '\\', '/');
    const fs::path parsed(path);
    bool outside = parsed.has_root_path();
    for (const fs::path& component : parsed) outside = outside || component == "..";
    if (outside) return std::unexpected(invalid_input("Invalid file path: " + std::string(trimmed)));
    if (kept.insert(path).second) paths.push_back(std::move(path));
  }
  return paths;
}

std::expected<SectionSource, GitError> working_copy_sections(const ExportPatchRequest& request,
                                                             const fs::path& repository) {
  switch (request.scope) {
    case ExportPatchScope::staged:
      return [repository](const SectionSink& sink) { return append_staged(repository, sink); };
    case ExportPatchScope::unstaged:
      return [repository](const SectionSink& sink) { return append_unstaged(repository, sink); };
    case ExportPatchScope::all:
      return [repository](const SectionSink& sink) -> std::expected<void, GitError> {
        if (auto staged = append_staged(repository, sink); !staged) return staged;
        return append_unstaged(repository, sink);
      };
    case ExportPatchScope::selected:
      break;
  }
  // Both sides are checked before git runs for either.
  auto staged = selected_paths(request.files, true);
  if (!staged) return std::unexpected(std::move(staged.error()));
  auto unstaged = selected_paths(request.files, false);
  if (!unstaged) return std::unexpected(std::move(unstaged.error()));
  return [repository, staged = std::move(*staged),
          unstaged = std::move(*unstaged)](const SectionSink& sink) -> std::expected<void, GitError> {
    auto diff = git_diff_for_paths(repository, true, staged);
    if (!diff) return std::unexpected(std::move(diff.error()));
    if (auto appended = sink(*diff); !appended) return appended;
    return build_unstaged_patch(repository, unstaged, sink);
  };
}

// The commit each name resolves to, in one git run; nothing for a name that resolves to none.
std::expected<std::vector<std::optional<std::string>>, GitError> resolve_commits(
    const fs::path& repository, const std::vector<std::string>& names) {
  std::string input;
  for (const std::string& name : names) input += name + "^{commit}\n";
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"cat-file", "--batch-check=%(objectname)"},
                         .working_directory = repository,
                         .standard_input = std::move(input)});
  if (!output) return std::unexpected(std::move(output.error()));
  // A name that resolves to nothing comes back as the name followed by " missing" (or
  // " ambiguous"); a commit as its id alone.
  std::vector<std::optional<std::string>> ids(names.size());
  std::size_t line = 0;
  for (std::string_view rest = *output; line < ids.size() && !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    const std::string_view answer = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (is_object_id(answer)) ids[line] = std::string(answer);
  }
  return ids;
}

// The change each commit made against its first parent, a root commit's against the empty tree
// of the repository's own object format, by commit id: one git run for them all. Each commit's
// diff follows a line of its own that starts with a NUL, a marker drawn for this run and the
// commit's id; the diffs are git's own bytes, the same `git diff <parent> <commit>` writes.
std::expected<std::unordered_map<std::string, std::string>, GitError> commit_diffs(
    const fs::path& repository, const std::vector<std::string>& commits) {
  auto random = support::random_bytes(16);
  if (!random) return std::unexpected(io_error(random.error().message()));
  const std::string marker = std::string(1, '\0') + support::hex_lower(*random) + " ";
  std::string input;
  for (const std::string& commit : commits) input += commit + "\n";
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = patch_arguments(
                             {"log", "--no-walk=unsorted", "--stdin", "--root", "--diff-merges=first-parent", "--patch",
                              "--no-notes", "--no-show-signature", "--format=tformat:%x00" + marker.substr(1) + "%H"}),
                         .working_directory = repository,
                         .standard_input = std::move(input),
                         .output = GitOutputForm::bytes});
  if (!output) return std::unexpected(std::move(output.error()));
  // git lists the commits in the order given, each once.
  std::unordered_map<std::string, std::string> diffs;
  const std::string_view text = *output;
  std::size_t at = 0;
  for (const std::string& commit : commits) {
    const std::string heading = marker + commit + "\n";
    if (text.compare(at, heading.size(), heading) != 0) {
      return std::unexpected(io_error(fmt::format("git log did not list commit {} where expected", commit)));
    }
    at += heading.size();
    const std::size_t next = std::min(text.find(marker, at), text.size());
    std::string_view diff = text.substr(at, next - at);
    if (diff.starts_with('\n')) diff.remove_prefix(1);
    diffs.emplace(commit, diff);
    at = next;
  }
  return diffs;
}

// Whether git could be asked about `hash` at all: one line of a batch, and no option.
bool can_name_a_commit(std::string_view hash) {
  return !hash.starts_with('-') && hash.find_first_of("\n\r") == std::string_view::npos;
}

}  // namespace

std::expected<OperationResult, GitError> export_patch_file(const ExportPatchRequest& request) {
  auto target = export_target(request.repo_path, request.patch_path);
  if (!target) return std::unexpected(std::move(target.error()));
  auto sections = working_copy_sections(request, target->repository);
  if (!sections) return std::unexpected(std::move(sections.error()));
  return write_patch_file(target->repository, target->patch, *sections);
}

std::expected<OperationResult, GitError> export_commit_patch_file(const ExportCommitPatchRequest& request) {
  auto target = export_target(request.repo_path, request.patch_path);
  if (!target) return std::unexpected(std::move(target.error()));
  if (request.commit_hashes.empty()) {
    return std::unexpected(invalid_input("PELMOR_ERROR_PATCH_EXPORT_NO_COMMITS_SELECTED"));
  }

  std::vector<std::string> hashes;
  std::vector<std::string> askable;
  for (const std::string& hash : request.commit_hashes) {
    hashes.emplace_back(trim(hash));
    const std::string& trimmed = hashes.back();
    if (!trimmed.empty() && trimmed.find('\0') == std::string::npos && can_name_a_commit(trimmed)) {
      askable.push_back(trimmed);
    }
  }
  std::expected<std::vector<std::optional<std::string>>, GitError> resolved;
  if (!askable.empty()) resolved = resolve_commits(target->repository, askable);
  if (!resolved) return std::unexpected(std::move(resolved.error()));

  // The list is walked from its end: the last entry is written first, and its refusal wins.
  std::vector<std::string> commits;
  std::size_t answer = askable.size();
  for (auto hash = hashes.rbegin(); hash != hashes.rend(); ++hash) {
    if (hash->empty()) return std::unexpected(invalid_input("PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_EMPTY"));
    if (hash->find('\0') != std::string::npos) {
      return std::unexpected(invalid_input("PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID_CHARACTER"));
    }
    std::optional<std::string> commit;
    if (can_name_a_commit(*hash)) commit = (*resolved)[--answer];
    if (!commit) return std::unexpected(invalid_input(fmt::format("{}::{}", invalid_hash, *hash)));
    commits.push_back(std::move(*commit));
  }
  // A commit named twice is diffed once and written at each place.
  std::vector<std::string> distinct;
  std::set<std::string> seen;
  for (const std::string& commit : commits) {
    if (seen.insert(commit).second) distinct.push_back(commit);
  }
  auto diffs = commit_diffs(target->repository, distinct);
  if (!diffs) return std::unexpected(std::move(diffs.error()));

  return write_patch_file(target->repository, target->patch,
                          [&](const SectionSink& sink) -> std::expected<void, GitError> {
                            for (const std::string& commit : commits) {
                              if (auto appended = sink(diffs->at(commit)); !appended) return appended;
                            }
                            return {};
                          });
}

}  // namespace pelmor::git
