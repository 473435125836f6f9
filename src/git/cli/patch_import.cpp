#include "patch_import.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <utility>

#include "git/cli/interrupted_apply.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

namespace fs = std::filesystem;

// The request's repository and patch path, both checked.
struct PatchTarget {
  fs::path repository;
  std::string patch;
};

// git reads the patch with a blocking open and read: a FIFO there would hold it, and the window
// waiting for it, until something writes; a device would never end. A missing file is left to git,
// which names it.
std::expected<void, GitError> ensure_regular_patch_file(const fs::path& repository, const std::string& patch) {
  const fs::path path = fs::path(patch).is_absolute() ? fs::path(patch) : repository / patch;
  struct stat metadata{};
  if (::stat(path.c_str(), &metadata) != 0 || S_ISREG(metadata.st_mode)) return {};
  return std::unexpected(invalid_input("Patch path is not a regular file"));
}

std::expected<PatchTarget, GitError> patch_target(const ImportPatchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto patch = validate_patch_path(request.patch_path);
  if (!patch) return std::unexpected(std::move(patch.error()));
  if (auto regular = ensure_regular_patch_file(*repository, *patch); !regular) {
    return std::unexpected(std::move(regular.error()));
  }
  return PatchTarget{.repository = std::move(*repository), .patch = std::move(*patch)};
}

// git apply with `options`, the patch after "--" so that no file name reads as an option. A read:
// only a check the user did not ask to start a program for, which git makes through the clean
// filters of the files it reads.
std::expected<std::string, GitError> apply(const PatchTarget& target, std::initializer_list<std::string_view> options,
                                           GitRunKind kind = GitRunKind::requested) {
  GitArgumentList arguments{"apply"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.emplace_back("--");
  arguments.push_back(target.patch);
  return run_git({.kind = kind,
                  .arguments = std::move(arguments),
                  .working_directory = target.repository,
                  .authentication_hint = false});
}

std::expected<std::string, GitError> status(const PatchTarget& target,
                                            std::initializer_list<std::string_view> options) {
  GitArgumentList arguments{"status", "--porcelain=v1"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return run_git({.kind = GitRunKind::read,
                  .arguments = std::move(arguments),
                  .working_directory = target.repository,
                  .optional_locks = false});
}

bool has_tracked_changes(std::string_view porcelain) {
  for (const std::string_view line : nonblank_lines(porcelain)) {
    if (!line.starts_with("?? ")) return true;
  }
  return false;
}

bool has_unmerged_entries(std::string_view porcelain) {
  constexpr std::array<std::string_view, 7> unmerged{"DD", "AU", "UD", "UA", "DU", "AA", "UU"};
  while (!porcelain.empty()) {
    const std::size_t end = porcelain.find('\n');
    const std::string_view line = porcelain.substr(0, end);
    for (const std::string_view state : unmerged) {
      if (line.starts_with(state)) return true;
    }
    if (end == std::string_view::npos) break;
    porcelain.remove_prefix(end + 1);
  }
  return false;
}

std::expected<std::string, GitError> tree_states(const PatchTarget& target) {
  return status(target, {"-z", "--untracked-files=all"});
}

// An apply that was ended before it finished has left the patch in part: its failure says what
// changed since `before` and how to bring the files back.
GitError with_what_was_left(const PatchTarget& target, GitError error, const std::string& before, bool three_way) {
  auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  if (failed == nullptr || failed->status) return error;
  auto after = tree_states(target);
  if (!after) return error;
  failed->stderr_text += "\n" + interrupted_apply_report(before, *after, three_way);
  return error;
}

std::string can_be_applied_to(const PatchTarget& target) {
  return "Patch file can be applied to " + path_to_string(target.repository);
}

std::expected<OperationResult, GitError> import_three_way(const PatchTarget& target) {
  auto before = status(target, {"--untracked-files=no"});
  if (!before) return std::unexpected(std::move(before.error()));
  if (has_tracked_changes(*before))
    return std::unexpected(invalid_input(std::string(patch_three_way_blocked_message())));

  auto states = tree_states(target);
  if (!states) return std::unexpected(std::move(states.error()));
  auto applied = apply(target, {"--3way", "--binary"});
  if (applied) return operation_result("PELMOR_PATCH_IMPORT_APPLIED", *applied, target.repository);
  const auto* failed = std::get_if<GitError::CommandFailed>(&applied.error().value);
  if (failed == nullptr) return std::unexpected(std::move(applied.error()));
  if (!failed->status) return std::unexpected(with_what_was_left(target, std::move(applied.error()), *states, true));

  // Conflicts left in the work tree are the user's to resolve: that is an outcome, not a failure.
  auto after = status(target, {});
  if (!after) return std::unexpected(std::move(after.error()));
  if (has_unmerged_entries(*after)) {
    return operation_result("PELMOR_PATCH_IMPORT_CONFLICTS", failed->stderr_text, target.repository);
  }
  if (failed->stderr_text.find("does not match index") != std::string::npos) {
    return std::unexpected(invalid_input(std::string(patch_three_way_blocked_message())));
  }
  return std::unexpected(std::move(applied.error()));
}

}  // namespace

std::expected<std::string, GitError> validate_patch_path(std::string_view path) {
  const std::string_view trimmed = trim(path);
  if (trimmed.empty()) return std::unexpected(invalid_input("Patch path cannot be empty"));
  if (trimmed.find('\0') != std::string_view::npos) {
    return std::unexpected(invalid_input("Patch path contains an invalid character"));
  }
  return std::string(trimmed);
}

std::string_view patch_three_way_blocked_message() { return "PELMOR_ERROR_PATCH_IMPORT_THREE_WAY_BLOCKED"; }

std::expected<OperationResult, GitError> check_patch_file(const ImportPatchRequest& request) {
  auto target = patch_target(request);
  if (!target) return std::unexpected(std::move(target.error()));
  auto checked = apply(*target, {"--check", "--binary"}, GitRunKind::read);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return operation_result(can_be_applied_to(*target), *checked, target->repository);
}

std::expected<OperationResult, GitError> import_patch_file(const ImportPatchRequest& request) {
  auto target = patch_target(request);
  if (!target) return std::unexpected(std::move(target.error()));
  if (request.three_way) return import_three_way(*target);
  if (auto checked = apply(*target, {"--check", "--binary"}); !checked)
    return std::unexpected(std::move(checked.error()));
  auto before = tree_states(*target);
  if (!before) return std::unexpected(std::move(before.error()));
  auto applied = apply(*target, {"--binary"});
  if (!applied) return std::unexpected(with_what_was_left(*target, std::move(applied.error()), *before, false));
  return operation_result("Applied patch file to " + path_to_string(target->repository), *applied, target->repository);
}

}  // namespace pelmor::git
