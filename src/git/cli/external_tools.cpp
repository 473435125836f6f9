/*
 * Shows a file, or merges a conflicted one, with a program outside this one. The four public
 * functions normalise the repository path first and return an error at the first step that fails.
 * A git tool run has two halves, kept apart until the launch: the options of git itself from
 * tool_overrides, and the verb with its operands from tool_run. Diff tools are spawned and left
 * running, so the configured tool is checked beforehand; the merge tool is waited for and its
 * output goes into the reply. A version found only in a commit or the index is first written out
 * as a copy.
 */
#include "external_tools.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/porcelain_output.h"
#include "git/submodule_status.h"
#include "git/text_trim.h"
#include "git/work_tree_paths.h"
#include "support/utf8_decoder.h"
#include "tool_availability.h"
#include "tool_file_copies.h"
#include "tool_settings.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view no_diff_tool =
    "No external diff tool is configured. Configure one in Settings before using external diff.";
// Names both keys because open_merge_tool tries "merge.tool" and then "diff.tool" before it gives
// this answer.
constexpr std::string_view no_merge_tool =
    "No merge tool is configured. Set merge.tool or diff.tool in git config before using the merge tool.";

// The tools whose Git definition this program replaces, so that paths with blanks or shell
// characters reach them as single arguments.
struct ToolCommands {
  std::string_view name;
  // This and `merge` are whole "key=value" words, ready to follow git's "-c"; the key has to carry
  // the same tool name as `name`.
  std::string_view diff;
  std::string_view merge;
};

// Git hands these commands to a shell, so the quotes around the variables keep a path such as "my
// file.txt" one argument. Without --wait the editor command would return at once, and git would
// take the tool for finished while its window is still open.
constexpr ToolCommands tool_commands[] = {
    {"vscode", R"(difftool.vscode.cmd=code --wait --diff "$LOCAL" "$REMOTE")",
     R"(mergetool.vscode.cmd=code --wait --merge "$REMOTE" "$LOCAL" "$BASE" "$MERGED")"},
    {"vscodium", R"(difftool.vscodium.cmd=codium --wait --diff "$LOCAL" "$REMOTE")",
     R"(mergetool.vscodium.cmd=codium --wait --merge "$REMOTE" "$LOCAL" "$BASE" "$MERGED")"},
};

// The tool the user chose: the repository's own configuration does not count (tool_settings.h).
std::optional<std::string> configured_tool(const fs::path& repository, std::string_view key) {
  return user_tool_setting(repository, key);
}

// Declared ahead of its definition because the check just below needs it.
std::expected<GitArgumentList, GitError> tool_overrides(const fs::path& repository, std::string_view tool, bool merge);

// The configured diff tool, when git can start it: it runs detached, and a missing program would
// fail after the answer said it opened.
std::expected<std::string, GitError> require_configured_diff_tool(const fs::path& repository) {
  auto tool = configured_tool(repository, "diff.tool");
  if (!tool) return std::unexpected(invalid_input(std::string(no_diff_tool)));
  // The check gets the same overrides a run of this tool has, so that both go by the same
  // settings.
  auto overrides = tool_overrides(repository, *tool, false);
  if (!overrides) return std::unexpected(std::move(overrides.error()));
  // The result reads the other way round from the rest: a value is the text that says why the tool
  // cannot run, and nothing means it can.
  if (auto missing = tool_unavailable(repository, *tool, false, *overrides)) {
    return std::unexpected(invalid_input(std::move(*missing)));
  }
  return *tool;
}

// "-c" settings that set the repository's own tool keys aside and the tool's command when this
// program replaces it, then the literal-path switch that git hands on to the diff or merge it runs.
std::expected<GitArgumentList, GitError> tool_overrides(const fs::path& repository, std::string_view tool, bool merge) {
  // The repository's overrides come first: when "-c" gives a single-valued key twice, git takes
  // the last, so a command from the table wins over an earlier entry for the same key.
  auto overrides = repository_tool_overrides(repository);
  if (!overrides) return std::unexpected(std::move(overrides.error()));
  // A tool that is not in the table passes through with no command added. "vscode" with `merge`
  // true gains mergetool.vscode.cmd, then the backup setting and the path switch.
  for (const auto& commands : tool_commands) {
    if (commands.name == tool)
      overrides->insert(overrides->end(), {"-c", std::string(merge ? commands.merge : commands.diff)});
  }
  if (merge) overrides->insert(overrides->end(), {"-c", "mergetool.keepBackup=false"});
  // With this switch a file named "a*.txt" matches only itself. It is an option of git, not of the
  // verb, so it belongs here, ahead of the words tool_run builds.
  overrides->emplace_back("--literal-pathspecs");
  return overrides;
}

// `git difftool` or `git mergetool` with the tool, the words of `options`, the revisions and the
// paths, in that order.
std::expected<GitArgumentList, GitError> tool_run(std::string_view verb, std::string_view label, std::string_view tool,
                                                  std::initializer_list<std::string_view> options,
                                                  const std::vector<std::string>& revisions,
                                                  const std::vector<std::string>& paths) {
  GitArguments args({verb});
  // Stops difftool from asking before it opens the tool, a question nobody could answer in a
  // detached run. The merge tool's caller passes its own "--no-prompt" through `options`.
  if (verb == "difftool") args.add("-y");
  args.add("--tool").add_name(label, tool);
  for (std::string_view option : options) args.add(option);
  for (const auto& revision : revisions) args.add_name("Commit hash", revision);
  return args.add_paths(paths).build();
}

std::expected<void, GitError> open_in_system_default(const fs::path& path) {
  // An absolute path starts with "/", so xdg-open cannot take a file named "-x" for an option.
  const std::string target = fs::absolute(path).string();
  auto output = support::run_process({.argv = {"xdg-open", target}});
  // Two failures are told apart: a program that could not be run gives an I/O error, one that
  // ended badly gives its standard error and exit code. After a signal the code is left out, as
  // there is none.
  if (!output) return std::unexpected(io_error(output.error().message));
  if (output->succeeded()) return {};
  return std::unexpected(GitError{GitError::CommandFailed{
      .command = "open " + target,
      .stderr_text = std::string(trim(support::decode_utf8_lossy(output->stderr_bytes))),
      .status = output->signal == 0 ? std::optional<std::int32_t>(output->exit_code) : std::nullopt,
  }});
}

std::expected<fs::path, GitError> copies_subfolder(std::string_view name) {
  auto folder = private_copies_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Only builds the path; the folder itself is not made here.
  return *folder / name;
}

std::expected<fs::path, GitError> materialize_commit_file_for_open(const fs::path& repository,
                                                                   const std::string& commit, const std::string& path) {
  // "<commit>:<path>" names the file as that commit's tree holds it. The output is taken as bytes
  // because the file may be binary and the copy has to match it.
  auto bytes = run_git({.kind = GitRunKind::read,
                        .arguments = {"show", commit + ":" + path},
                        .working_directory = repository,
                        .output = GitOutputForm::bytes});
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto folder = copies_subfolder("opened-files");
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The commit's folder keeps two versions of one path apart. `commit` becomes part of a path
  // here, so the caller has to pass a full id.
  return write_file_copy(*folder / commit, path, *bytes);
}

// A copy of the index version of `path` in a folder of its own, or nothing when the index has no
// such file or the copy cannot be written.
std::optional<fs::path> index_copy(const fs::path& repository, const std::string& path) {
  // ":<path>" means stage 0 of the index. A file in conflict has only stages 1 to 3, so it yields
  // nothing, just like an untracked one.
  auto bytes = run_git({.kind = GitRunKind::read,
                        .arguments = {"show", ":" + path},
                        .working_directory = repository,
                        .output = GitOutputForm::bytes});
  if (!bytes) return std::nullopt;
  auto folder = copies_subfolder("difftool");
  if (!folder) return std::nullopt;
  // The time gives a later copy another folder, so a tool still showing an earlier copy does not
  // have it replaced. The process id separates two running programs within one millisecond, as in
  // "index-1700000000000-4242". A clock set before 1970 counts as 0, which keeps a minus sign out
  // of the name.
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::string name = fmt::format("index-{}-{}", std::max<long long>(milliseconds.count(), 0), ::getpid());
  auto copy = write_file_copy(*folder / name, path, *bytes);
  if (!copy) return std::nullopt;
  return *copy;
}

std::expected<void, GitError> launch_tool_for_two_paths(const fs::path& repository, const std::string& tool,
                                                        const fs::path& left, const fs::path& right) {
  // With --no-index git compares two plain files, so there are no revisions to pass. The order
  // matters: `left` is shown as the old side and `right` as the new one.
  auto run = tool_run("difftool", "Diff tool", tool, {"--no-index"}, {}, {left.string(), right.string()});
  if (!run) return std::unexpected(std::move(run.error()));
  auto overrides = tool_overrides(repository, tool, false);
  if (!overrides) return std::unexpected(std::move(overrides.error()));
  return spawn_git_with_overrides(*overrides, *run, repository);
}

bool tool_path_exists(const fs::path& path) {
  // The error_code form does not throw; a path that cannot be looked up counts as absent, and so
  // does a symbolic link whose target is gone.
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// The status letter the commit's change of `path` has ("A", "M", ...), empty when it has none.
std::expected<std::string, GitError> change_status(const fs::path& repository, const std::string& commit,
                                                   const std::string& path) {
  // Against the first parent, as the commit's file list and the tool's "<commit>^" are.
  auto args = GitArguments({"--literal-pathspecs", "show", "--no-show-signature", "-m", "--first-parent",
                            "--name-status", "--format=", "--no-renames", "-z"})
                  .add_name("Commit hash", commit)
                  .add_paths({path})
                  .build();
  if (!args) return std::unexpected(std::move(args.error()));
  auto output = run_git({.kind = GitRunKind::requested, .arguments = *args, .working_directory = repository});
  if (!output) return std::unexpected(std::move(output.error()));
  // With -z the records alternate between status and path, as in "M", "src/a.cpp", "A", "b.txt".
  // --no-renames keeps it so, since a rename would bring two paths and shift all pairs after it.
  // The empty --format leaves no commit header ahead of the first status.
  const auto records = nul_records(*output);
  // Steps by pairs; the bound leaves out a last record that has no partner.
  for (std::size_t i = 0; i + 1 < records.size(); i += 2) {
    if (records[i + 1] == path) return std::string(trim(records[i]));
  }
  // A path the commit did not touch is no error here; open_external_diff then goes on to the diff
  // tool.
  return std::string();
}

}  // namespace

std::expected<std::optional<std::string>, GitError> get_configured_diff_tool(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // A tool that is not set is a success with an absent value; only a bad repository path is an
  // error.
  return configured_tool(*repository, "diff.tool");
}

std::expected<OperationResult, GitError> open_external_diff(const ExternalDiffRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // The hash is trimmed but the path is kept as given, since a file name may begin or end with a
  // blank. The path is trimmed only to see whether anything is left of it.
  const std::string hash(trim(request.commit_hash));
  const std::string path = request.file_path;
  if (hash.empty() || trim(path).empty())
    return std::unexpected(invalid_input("Commit hash and file path are required"));
  // git would read such a word as an option instead of a revision.
  if (hash.starts_with('-')) return std::unexpected(invalid_input("Commit hash cannot start with '-'"));
  // The path is joined to the repository folder further down, so this has to come before any use
  // of it.
  if (auto inside = ensure_inside_work_tree(path); !inside) return std::unexpected(std::move(inside.error()));
  if (auto gitlink = reject_gitlink_file_operation(*repository, path); !gitlink) {
    return std::unexpected(std::move(gitlink.error()));
  }
  // The full id names the copy's folder: a revision such as "HEAD~1" or one with "/" in it could
  // name another commit's folder or one outside the copies.
  auto commit = run_git({.kind = GitRunKind::read,
                         .arguments = {"rev-parse", "--verify", hash + "^{commit}"},
                         .working_directory = *repository});
  if (!commit) return std::unexpected(std::move(commit.error()));
  // git ends the id with a line break, which must not get into the folder name or the arguments.
  // "^{commit}" has already turned an annotated tag into the commit it points to.
  const std::string full(trim(*commit));
  auto status = change_status(*repository, full, path);
  if (!status) return std::unexpected(std::move(status.error()));

  // An added file has no older side to compare. By default git lists a root commit's files as
  // added too, so they do not reach "<commit>^" below, which such a commit lacks.
  if (status->starts_with('A')) {
    const fs::path working_file = *repository / path;
    // The work-tree file is preferred even if it has changed since the commit; the copy stands in
    // only when it is gone.
    if (tool_path_exists(working_file)) {
      if (auto opened = open_in_system_default(working_file); !opened)
        return std::unexpected(std::move(opened.error()));
    } else {
      auto copy = materialize_commit_file_for_open(*repository, full, path);
      if (!copy) return std::unexpected(std::move(copy.error()));
      if (auto opened = open_in_system_default(*copy); !opened) return std::unexpected(std::move(opened.error()));
    }
    return operation_result("Opened new file " + path + " in system editor", "", *repository);
  }

  // Asked for only now, so that opening an added file works without a diff tool.
  auto tool = require_configured_diff_tool(*repository);
  if (!tool) return std::unexpected(std::move(tool.error()));
  // "^" is the first parent, the same side change_status compared with, so a merge commit shows
  // the change its status came from.
  auto args = tool_run("difftool", "Diff tool", *tool, {}, {full + "^", full}, {path});
  if (!args) return std::unexpected(std::move(args.error()));
  auto overrides = tool_overrides(*repository, *tool, false);
  if (!overrides) return std::unexpected(std::move(overrides.error()));
  // Success means that git was started; how the tool ends is not seen here.
  if (auto started = spawn_git_with_overrides(*overrides, *args, *repository); !started) {
    return std::unexpected(std::move(started.error()));
  }
  return operation_result("Opened external diff for " + path, "", *repository);
}

std::expected<OperationResult, GitError> open_working_tree_diff(const DiffRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const std::string& path = *requested;
  if (auto inside = ensure_inside_work_tree(path); !inside) return std::unexpected(std::move(inside.error()));
  if (auto gitlink = reject_gitlink_file_operation(*repository, path); !gitlink) {
    return std::unexpected(std::move(gitlink.error()));
  }
  const std::string message = "Opened diff for " + path;

  // --cached compares HEAD with the index, so the work-tree file is not needed. This branch stays
  // ahead of the existence check so that a staged deletion can still be shown.
  if (request.staged) {
    auto tool = require_configured_diff_tool(*repository);
    if (!tool) return std::unexpected(std::move(tool.error()));
    auto args = tool_run("difftool", "Diff tool", *tool, {"--cached"}, {}, {path});
    if (!args) return std::unexpected(std::move(args.error()));
    auto overrides = tool_overrides(*repository, *tool, false);
    if (!overrides) return std::unexpected(std::move(overrides.error()));
    if (auto started = spawn_git_with_overrides(*overrides, *args, *repository); !started) {
      return std::unexpected(std::move(started.error()));
    }
    return operation_result(message, "", *repository);
  }

  // git runs in the repository folder, where a path relative to this program's own folder would
  // point elsewhere.
  const fs::path working_file = fs::absolute(*repository / path);
  if (!tool_path_exists(working_file)) {
    return std::unexpected(invalid_input("Working tree file does not exist: " + (*repository / path).string()));
  }
  // The tool is required only once there is an index version to compare, so an untracked file
  // opens without one.
  if (const auto copy = index_copy(*repository, path)) {
    auto tool = require_configured_diff_tool(*repository);
    if (!tool) return std::unexpected(std::move(tool.error()));
    if (auto started = launch_tool_for_two_paths(*repository, *tool, *copy, working_file); !started) {
      return std::unexpected(std::move(started.error()));
    }
    return operation_result(message, "", *repository);
  }
  // Reached when there is no index copy: an untracked file, one in conflict, or a copy that could
  // not be made.
  if (auto opened = open_in_system_default(working_file); !opened) return std::unexpected(std::move(opened.error()));
  return operation_result(message, "", *repository);
}

std::expected<OperationResult, GitError> open_merge_tool(const FileRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const std::string& path = *requested;
  auto tool = configured_tool(*repository, "merge.tool");
  // With only "diff.tool" set to "vscode", the merge runs as "vscode" too, and tool_overrides
  // supplies its merge command.
  if (!tool) tool = configured_tool(*repository, "diff.tool");
  if (!tool) return std::unexpected(invalid_input(std::string(no_merge_tool)));
  auto overrides = tool_overrides(*repository, *tool, true);
  if (!overrides) return std::unexpected(std::move(overrides.error()));
  if (auto missing = tool_unavailable(*repository, *tool, true, *overrides)) {
    return std::unexpected(invalid_input(std::move(*missing)));
  }
  auto args = tool_run("mergetool", "Merge tool", *tool, {"--no-prompt"}, {}, {path});
  if (!args) return std::unexpected(std::move(args.error()));
  // The overrides go first because git accepts "-c" and --literal-pathspecs only ahead of the
  // verb.
  GitArgumentList arguments = std::move(*overrides);
  arguments.insert(arguments.end(), args->begin(), args->end());
  auto output =
      run_git({.kind = GitRunKind::requested, .arguments = std::move(arguments), .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));
  return operation_result("Opened merge tool for " + path, *output, *repository);
}

}  // namespace pelmor::git
