/*
 * Trims and checks the fields of a tag request, builds one git tag command from them and runs it
 * in the normalised repository. Creating and deleting take the same path of repository, name,
 * arguments and run, and the first step that fails ends the action with its error.
 */
#include "tag_edit.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "git/cli/ref_names.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

// The trimmed text, absent when there is none or it is blank.
std::optional<std::string> nonblank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = support::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::expected<OperationResult, GitError> create_tag(const CreateTagRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string name(support::trim_white_space(request.tag_name));
  if (auto valid = ensure_valid_tag_name(*repository, name); !valid) return std::unexpected(valid.error());
  const std::optional<std::string> target = nonblank(request.target);
  // git would read a target such as --force as an option, so it is refused before the arguments
  // are built. The check sees the trimmed text, so leading spaces do not hide the dash.
  if (target && target->starts_with('-')) return std::unexpected(invalid_input("Tag target cannot start with '-'"));
  if (target && contains_control_character(*target)) {
    return std::unexpected(invalid_input("Tag target contains invalid control characters"));
  }
  const std::optional<std::string> message = nonblank(request.message);
  // Name v1, message First and target main give "tag -a -m First v1 main"; without a message the
  // same request gives "tag v1 main", and without a target git tags HEAD.
  GitArguments args{"tag"};
  // The message is the value of -m, which git never reads as an option of its own.
  if (message) args.add("-a").add("-m").add(*message);
  args.add_revision("Tag name", name);
  if (target) args.add_name("Tag target", *target);
  auto built = args.build();
  if (!built) return std::unexpected(std::move(built.error()));
  if (auto ran = run_git({.kind = GitRunKind::requested, .arguments = *built, .working_directory = *repository});
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return operation_result(fmt::format("Created {} '{}'", message ? "annotated tag" : "tag", name), "", *repository);
}

std::expected<OperationResult, GitError> delete_tag(const DeleteTagRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string name(support::trim_white_space(request.tag_name));
  if (auto valid = ensure_valid_tag_name(*repository, name); !valid) return std::unexpected(valid.error());
  // The name is trimmed and checked as in create_tag, so the same text that created a tag also
  // finds it. Deleting a tag that does not exist fails in git, and that error is returned.
  auto args = GitArguments{"tag", "-d"}.add_revision("Tag name", name).build();
  if (!args) return std::unexpected(std::move(args.error()));
  if (auto ran = run_git({.kind = GitRunKind::requested, .arguments = *args, .working_directory = *repository}); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return operation_result(fmt::format("Deleted tag '{}'", name), "", *repository);
}

}  // namespace pelmor::git
