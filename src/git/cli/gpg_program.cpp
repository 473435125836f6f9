/*
 * Stores the global gpg.program and picks the program to start from it. Both sides clean the text
 * first and tell bare names from paths with is_path_like. The setter accepts a path to anything
 * that exists, while select_gpg_program wants an absolute path to a regular file, so a stored
 * value may still end as "gpg".
 */
#include "gpg_program.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "git/git_program.h"
#include "git/git_runner.h"
#include "global_config.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace {

constexpr std::string_view default_gpg_program = "gpg";
constexpr std::string_view gpg_program_key = "gpg.program";

// stat follows symbolic links: a link to a missing file does not exist.
std::optional<struct stat> file_status(std::string_view path) {
  struct stat status{};
  // The copy supplies the terminating null that a string_view may lack. Any failure of stat counts
  // as no file.
  if (::stat(std::string(path).c_str(), &status) != 0) return std::nullopt;
  return status;
}

}  // namespace

bool is_path_like(std::string_view program) { return program.find_first_of("/\\") != std::string_view::npos; }

std::expected<OperationResult, std::string> set_global_gpg_program(std::string_view program) {
  const std::string_view cleaned = clean_program_text(program);
  if (cleaned.empty()) {
    if (auto cleared = git_config_global_unset(gpg_program_key); !cleared) {
      return std::unexpected(std::move(cleared.error()));
    }
    return global_config_reply(cleared_message(gpg_program_key));
  }
  // A bare name such as "gpg2" is stored unchecked; a relative path is tried from this process's
  // working folder.
  if (is_path_like(cleaned) && !file_status(cleaned)) {
    return std::unexpected(fmt::format("GPG executable was not found: {}", cleaned));
  }
  if (auto set = git_config_global_set(gpg_program_key, cleaned); !set) return std::unexpected(std::move(set.error()));
  return global_config_reply(fmt::format("Set git global {}={}", gpg_program_key, cleaned));
}

std::string select_gpg_program(const std::optional<std::string>& configured) {
  if (!configured) return std::string(default_gpg_program);
  const std::string_view cleaned = clean_program_text(*configured);
  if (cleaned.empty()) return std::string(default_gpg_program);
  if (!is_path_like(cleaned)) return std::string(cleaned);
  const auto status = file_status(cleaned);
  // The status is tested before it is read. "bin/gpg" fails the first test and "/usr", a folder,
  // the last.
  if (!cleaned.starts_with('/') || !status || !S_ISREG(status->st_mode)) return std::string(default_gpg_program);
  return std::string(cleaned);
}

std::string configured_gpg_program(const std::filesystem::path& repository) {
  // Left as git printed it, line end included: select_gpg_program cleans it.
  auto value = run_git({.kind = GitRunKind::read,
                        .arguments = {"config", "--global", "--get", "--end-of-options", std::string(gpg_program_key)},
                        .working_directory = repository,
                        .output = GitOutputForm::bytes});
  // git config --get exits with 1 for a key that is not set, so that ordinary case arrives here as
  // an error too.
  if (!value) return select_gpg_program(std::nullopt);
  return select_gpg_program(support::decode_utf8_lossy(*value));
}

}  // namespace pelmor::git
