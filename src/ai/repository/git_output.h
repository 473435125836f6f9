#pragma once
// Git as the AI features run it: with a ceiling on the bytes it may print, its error output never
// read, its input the null device, and its process group ended when the run is cancelled or its
// deadline passes. Blocking: call it from a worker, never from the main loop.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_error.h"
#include "ai/operation_context.h"

namespace pelmor::ai {

// What `git -C <repository> <arguments>` prints on its standard output, at most `limit` bytes.
// Fails with only a code: "gitUnavailable" when git cannot start, "contextTooLarge" when it prints
// more than the limit (it is killed at once), "gitFailed" when it fails or its output cannot be
// read, "operationCancelled" or "timeout" when the run is stopped.
std::expected<std::string, AiError> git_output(const OperationContext& context, const std::filesystem::path& repository,
                                               const std::vector<std::string>& arguments, std::size_t limit);

// A short look-up whose failure the caller stands in for or names itself: git's output trimmed of
// white space, or nothing when git fails, prints more than `limit`, is stopped, prints text that is
// not UTF-8, or prints only blanks.
std::optional<std::string> git_look_up(const OperationContext& context, const std::filesystem::path& repository,
                                       const std::vector<std::string>& arguments, std::size_t limit);

}  // namespace pelmor::ai
