/*
 * Puts together one git clone command, runs it through run_git_reporting_lines and turns the way
 * it ended into a LocalCopyStep. Lines go to the progress sink while git runs; the text collected
 * from them is used only if the clone fails.
 */
#include "git/local_copy/copy_clone.h"

#include <system_error>

#include "git/line_progress_run.h"
#include "git/local_copy/request_checks.h"
#include "git/text_trim.h"
#include "git/url_password.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;

LocalCopyStep run_local_copy_git_clone(std::string_view source, const fs::path& target,
                                       const std::optional<std::string>& branch, bool submodules,
                                       const git::ProgressSink& progress, const OperationCancel& cancel) {
  std::error_code error;
  fs::path absolute = fs::absolute(target, error);
  if (error) absolute = target;
  git::GitArgumentList arguments;
  // Options given by -c belong to git itself and must stand before the word "clone", so this comes
  // first.
  if (resolve_source_path(source)) arguments.insert(arguments.end(), {"-c", "protocol.file.allow=always"});
  arguments.insert(arguments.end(), {"clone", "--progress"});
  if (branch) arguments.insert(arguments.end(), {"--branch", *branch});
  if (submodules) arguments.emplace_back("--recurse-submodules");
  // The password is kept apart from the URL that goes into the argument list. Only url.url is
  // moved from below, so url.password is still intact when the command is built.
  git::UrlWithoutPassword url = git::split_url_password(source);
  // After "--" git reads no more options, so a source or target that begins with '-' stays a plain
  // argument.
  arguments.insert(arguments.end(), {"--", std::move(url.url), absolute.native()});
  git::GitCommandLine command = git::with_url_password(std::move(arguments), url.password);

  auto outcome = git::run_git_reporting_lines(
      {.arguments = std::move(command.arguments),
       .environment = std::move(command.environment),
       .cancel = cancel,
       .on_line = [&progress](std::string_view line) {
         git::send_progress(progress,
                            git::LocalCopyProgress{.value = git::LocalCopyOutputEvent{.line = std::string(line)}});
       }});
  if (!outcome)
    return std::unexpected(local_copy_error(LocalCopyErrorCode::git_failure, target, outcome.error().message));
  switch (outcome->end) {
    case git::LineProgressEnd::succeeded:
      return {};
    case git::LineProgressEnd::cancelled:
      return std::unexpected(cancelled_error());
    case git::LineProgressEnd::failed:
      break;
  }
  // Each collected line ends in a newline, hence the trim. A run ended for its silence arrives
  // here too, with that message as the last text.
  return std::unexpected(
      local_copy_error(LocalCopyErrorCode::git_failure, target, std::string(git::trim_end(outcome->collected_text))));
}

}  // namespace pelmor::git::local_copy
