#include "gpg_program.h"

#include <filesystem>
#include <system_error>

#include "git/git_runner.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

constexpr std::string_view default_gpg_program = "gpg";

std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string select_gpg_program(std::optional<std::string_view> configured) {
  if (!configured) return std::string(default_gpg_program);
  const std::string_view cleaned = strip_quotes(trim(*configured));
  if (cleaned.empty()) return std::string(default_gpg_program);
  if (cleaned.find_first_of("/\\") == std::string_view::npos) return std::string(cleaned);
  const std::filesystem::path path(cleaned);
  std::error_code error;
  if (path.is_absolute() && std::filesystem::is_regular_file(path, error)) return std::string(cleaned);
  return std::string(default_gpg_program);
}

std::string configured_gpg_program(std::string_view repo_path) {
  auto value = run_git({.arguments = {"config", "--global", "--get", "gpg.program"},
                        .working_directory = std::filesystem::path(repo_path),
                        .authentication_hint = false});
  if (!value) return select_gpg_program(std::nullopt);
  return select_gpg_program(*value);
}

}  // namespace pelmor::git
