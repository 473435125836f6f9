#pragma once
// Rewriting a conflicted file inside its repository: the new bytes go to a new temporary file
// ".tmp" and six letters and digits, made exclusively in the file's own folder, flushed and renamed
// over the file, which keeps its permission bits. The folder is reached from the repository one
// name at a time without following a link, and a link in the file's place is refused, so nothing
// swapped in on the way can send the write elsewhere. Blocking.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ai/ai_error.h"

namespace pelmor::ai {

// Runs once the temporary file is written and flushed, before it is renamed over the file; an
// error aborts the write. Only tests set it.
using ConflictWriteHook = std::function<std::expected<void, std::string>(const std::filesystem::path& temporary)>;

// Replaces the file at `file_path`, relative to the canonical `repository`, with `bytes`. Fails
// with "fileWriteFailed" and nothing else; the file is then as it was and no temporary file stays.
std::expected<void, AiError> write_atomically(const std::filesystem::path& repository, std::string_view file_path,
                                              std::string_view bytes, const ConflictWriteHook& before_rename = {});

}  // namespace pelmor::ai
