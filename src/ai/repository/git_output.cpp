#include "ai/repository/git_output.h"

#include <optional>
#include <stop_token>

#include "git/git_runner.h"
#include "support/process_runner.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::ai {

std::expected<std::string, AiError> git_output(const OperationContext& context, const std::filesystem::path& repository,
                                               const std::vector<std::string>& arguments, std::size_t limit) {
  const auto stopped = [&context] {
    return std::unexpected(ai_error(context.stop_requested() ? error_code::operation_cancelled : error_code::timeout));
  };
  if (context.should_stop()) return stopped();

  // A read for the window: none of the repository's programs runs. The repository goes to git as
  // the bytes of its path, so that a folder that is gone is git's failure.
  git::GitArgumentList in_repository = {"-C", repository.string()};
  in_repository.insert(in_repository.end(), arguments.begin(), arguments.end());
  const git::GitStreamRun run{.kind = git::GitRunKind::read,
                              .arguments = std::move(in_repository),
                              .stdout_limit = limit,
                              .discard_stderr = true,
                              .shared_programs = git::read_programs(repository)};

  // The child ends on a cancel at once, and on the deadline at the next tick even where no frame
  // turns the deadline into a stop.
  std::stop_source stop;
  const std::stop_callback forward(context.stop, [&stop] { stop.request_stop(); });
  const support::StreamCallbacks callbacks{.on_tick = [&] {
    if (context.expired()) stop.request_stop();
  }};
  auto output = git::run_git_streaming(run, callbacks, stop.get_token());
  if (!output) {
    switch (output.error().kind) {
      case support::ProcessErrorKind::not_found:
      case support::ProcessErrorKind::start_failed:
        return std::unexpected(ai_error(error_code::git_unavailable));
      case support::ProcessErrorKind::output_too_large:
        return std::unexpected(ai_error(error_code::context_too_large));
      case support::ProcessErrorKind::cancelled:
        return stopped();
      case support::ProcessErrorKind::io_failed:
      case support::ProcessErrorKind::silent:
        break;
    }
    return std::unexpected(ai_error(error_code::git_failed));
  }
  if (!output->succeeded()) return std::unexpected(ai_error(error_code::git_failed));
  return std::move(output->stdout_bytes);
}

std::optional<std::string> git_look_up(const OperationContext& context, const std::filesystem::path& repository,
                                       const std::vector<std::string>& arguments, std::size_t limit) {
  auto output = git_output(context, repository, arguments, limit);
  if (!output || !support::is_valid_utf8(*output)) return std::nullopt;
  std::string trimmed(support::trim_white_space(*output));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace pelmor::ai
